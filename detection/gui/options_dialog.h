#pragma once

// The window that switches each detection mechanism on or off. The choice
// acts on the next analysis only.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QRadioButton;
class QVBoxLayout;

namespace celanto {

class AnonymizationOptions;
class Prompts;

// How many entries each dictionary holds as loaded.
struct DictionaryCounts {
    qsizetype names = 0;
    qsizetype surnames = 0;
    qsizetype companies = 0;
};

// The label of an option's check box; the dictionaries' say how many entries
// are loaded ("12.308 nomi").
QString option_label(const QString& key, const DictionaryCounts& counts);

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the window at once (application modal), as tall as its content
    // (scrolling only on a screen too short for it), and returns; it deletes
    // itself when closed. open_dictionaries opens the dictionaries window
    // over the given parent.
    OptionsDialog(QWidget* parent, AnonymizationOptions& options, const QStringList& pattern_keys,
                  const DictionaryCounts& dictionary_counts, Prompts& prompts,
                  std::function<void(QWidget*)> open_dictionaries);

    // "Salva": every box into the options, the file written, the window closed.
    void save_options();

    // Option key → its check box, in the order the boxes were built.
    const std::vector<std::pair<QString, QCheckBox*>>& option_vars() const { return option_vars_; }

    // The output options: picture quality and keeping the text.
    QRadioButton* standard_quality() const { return standard_quality_; }
    QRadioButton* high_quality() const { return high_quality_; }
    QCheckBox* keep_text() const { return keep_text_; }

private:
    // The output choices, which act on the next save, not the analysis.
    void add_output_options(QWidget* content, QVBoxLayout* boxes);
    void add_warning_and_buttons(QVBoxLayout* layout);
    void place_over(QWidget* parent);

    AnonymizationOptions& options_;
    Prompts& prompts_;
    std::function<void(QWidget*)> open_dictionaries_;
    std::vector<std::pair<QString, QCheckBox*>> option_vars_;
    QRadioButton* standard_quality_ = nullptr;
    QRadioButton* high_quality_ = nullptr;
    QCheckBox* keep_text_ = nullptr;
};

}  // namespace celanto
