#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace celanto {

// Message boxes and file dialogs, behind an interface so that tests can answer
// them in advance and check what the user would have been shown.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question; true for yes. Closing the box counts as no.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with several answers, shown as buttons in the given order,
    // the last one being the way out; returns the index of the chosen one.
    // Closing the box counts as the last.
    virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) = 0;

    // filter uses Qt's syntax, e.g. "PDF (*.pdf)"; the dialog starts in
    // start_folder, or where the platform chooses when it is empty. Both
    // return the chosen path, or an empty text when the user cancels.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter,
                              const QString& start_folder) = 0;
    // suggested_path may be a bare file name; default_suffix (without the dot)
    // is appended when the user types a name without one.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested_path,
                              const QString& filter, const QString& default_suffix) = 0;
};

// The real boxes and dialogs.
class QtPrompts final : public Prompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    QString open_file(QWidget* parent, const QString& title, const QString& filter,
                      const QString& start_folder) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested_path, const QString& filter,
                      const QString& default_suffix) override;
};

}  // namespace celanto
