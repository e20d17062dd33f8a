#pragma once

#include "widgets/desktop.h"
#include "widgets/prompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace celanto::test {

// Records every box and dialog the code under test asks for and answers from
// scripted queues. An empty queue answers "no" and "cancel".
class FakePrompts final : public Prompts {
public:
    enum class Kind { Information, Warning, Error, Question, Choice, OpenFile, SaveFile };

    struct Call {
        Kind kind;
        QString title;
        QString text;  // the message; for file dialogs the suggested path
        QString filter;
        QWidget* parent = nullptr;
    };

    std::vector<Call> calls;
    std::deque<bool> yes_no_answers;
    // Runs inside ask_yes_no before the answer is given, as the time the user
    // takes over the question: the real box turns the event loop meanwhile,
    // and so may this (QTRY_*). May be empty.
    std::function<void()> while_asking;
    std::deque<int> choice_answers;  // an empty queue takes the last answer, the way out
    std::deque<QString> file_answers;

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    // The call's text is the folder the dialog would start in.
    QString open_file(QWidget* parent, const QString& title, const QString& filter,
                      const QString& start_folder) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested_path, const QString& filter,
                      const QString& default_suffix) override;

    // The calls of one kind, in order.
    std::vector<Call> of_kind(Kind kind) const;
};

// Records the addresses and files handed to the desktop; every request
// succeeds unless a test says otherwise.
class FakeDesktop final : public Desktop {
public:
    QStringList opened_urls;
    QStringList opened_in_editor;
    bool url_result = true;
    bool editor_result = true;
    QString editor_error = QStringLiteral("editor non disponibile");

    bool open_url(const QString& address) override;
    void open_in_editor(const QString& path) override;
};

}  // namespace celanto::test
