/*
 * Stands in for message boxes, file dialogs and the desktop: each request is recorded first and
 * then answered from values the test has set. Answers come off the front of a queue, so they must
 * be queued in the order the code will ask. Open and save dialogs draw on the same file queue,
 * while yes/no questions and choices each have their own.
 */
#include "tests/support/gui/fake_prompts.h"

#include "base/error.h"

namespace celanto::test {

void FakePrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    calls.push_back({Kind::Information, title, text, {}, parent});
}

void FakePrompts::warning(QWidget* parent, const QString& title, const QString& text)
{
    calls.push_back({Kind::Warning, title, text, {}, parent});
}

void FakePrompts::error(QWidget* parent, const QString& title, const QString& text)
{
    calls.push_back({Kind::Error, title, text, {}, parent});
}

bool FakePrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    calls.push_back({Kind::Question, title, text, {}, parent});
    // Runs after the question is recorded and before the queue is looked at, so the callback can
    // inspect the call and still push the answer that is returned.
    if (while_asking)
        while_asking();
    if (yes_no_answers.empty())
        return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
}

int FakePrompts::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    calls.push_back({Kind::Choice, title, text, answers.join(QLatin1Char('|')), parent});
    // With three answers an empty queue gives 2, the index of the last one.
    if (choice_answers.empty())
        return int(answers.size()) - 1;
    const int answer = choice_answers.front();
    choice_answers.pop_front();
    return answer;
}

QString FakePrompts::open_file(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start_folder)
{
    calls.push_back({Kind::OpenFile, title, start_folder, filter, parent});
    if (file_answers.empty())
        return {};
    QString answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

QString FakePrompts::save_file(QWidget* parent, const QString& title, const QString& suggested_path,
                               const QString& filter, const QString& default_suffix)
{
    Q_UNUSED(default_suffix)
    calls.push_back({Kind::SaveFile, title, suggested_path, filter, parent});
    if (file_answers.empty())
        return {};
    QString answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::vector<FakePrompts::Call> FakePrompts::of_kind(Kind kind) const
{
    std::vector<Call> result;
    for (const Call& call : calls) {
        if (call.kind == kind)
            result.push_back(call);
    }
    return result;
}

bool FakeDesktop::open_url(const QString& address)
{
    opened_urls << address;
    return url_result;
}

void FakeDesktop::open_in_editor(const QString& path)
{
    // Recorded before the throw, so a request that fails still shows up in the list.
    opened_in_editor << path;
    if (!editor_result)
        throw Error(editor_error);
}

}  // namespace celanto::test
