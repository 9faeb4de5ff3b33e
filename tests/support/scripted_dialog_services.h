#pragma once
// The dialog services of tests: every box, file dialog, input box, modal dialog, wait window
// and program end is recorded instead of shown, and answered from a queue of answers
// (then from a default), so no test ever blocks on a modal window.

#include "gui/app/dialog_services.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TScriptedDialogServices : public TDialogServices {
public:
    struct TBox {
        QWidget* Parent;
        QString Text;
        QString Caption;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::Icon Icon;
    };
    struct TFileQuestion {
        bool Save;
        QString Title;
        QString Filter;
        QString Suffix;
        QString Directory; // the folder the dialog was to open in (empty: its own choice)
    };
    struct TInputQuestion {
        QString Caption;
        QString Prompt;
        QString Value;
    };
    using TDialogScript = std::function<int(QDialog& dialog)>;

    // ---- answers, taken from the front of each queue
    // Buttons for message boxes; when none is queued, DefaultButton if the box offers it,
    // else OK.
    std::deque<QMessageBox::StandardButton> BoxAnswers;
    QMessageBox::StandardButton DefaultButton = QMessageBox::Ok;
    // File names for open and save dialogs; an empty name, or none queued: cancelled.
    std::deque<QString> FileAnswers;
    // Texts for input boxes; std::nullopt, or none queued: cancelled.
    std::deque<std::optional<QString>> InputAnswers;
    // Runs while an input box is open, as events would run in its modal loop (once, then
    // forgotten).
    std::function<void()> WhileInputOpen;
    // What a modal dialog does; none queued: rejected without being shown. RealExec runs
    // the dialog's own modal loop.
    std::deque<TDialogScript> DialogScripts;
    static int RealExec(QDialog& dialog) { return dialog.exec(); }

    // ---- what was asked, in order
    std::vector<TBox> Boxes;
    std::vector<TFileQuestion> FileQuestions;
    std::vector<TInputQuestion> InputQuestions;
    QStringList Dialogs; // the class of each dialog run ("TFormPreferences")
    int WaitShows = 0;
    bool WaitVisible = false;
    QStringList WaitHosts; // every host the wait window was given
    int Terminations = 0;

    QStringList BoxTexts() const {
        QStringList texts;
        for (const TBox& box : Boxes)
            texts << box.Text;
        return texts;
    }
    // "caption: text" of every box, for failure messages and short checks.
    QStringList BoxLines() const {
        QStringList lines;
        for (const TBox& box : Boxes)
            lines << box.Caption + QStringLiteral(": ") + box.Text;
        return lines;
    }

    QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text,
                                           const QString& caption,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon) override {
        Boxes.push_back({parent, text, caption, buttons, icon});
        if (!BoxAnswers.empty()) {
            const QMessageBox::StandardButton answer = BoxAnswers.front();
            BoxAnswers.pop_front();
            return answer;
        }
        return buttons.testFlag(DefaultButton) ? DefaultButton : QMessageBox::Ok;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& suffix, const QString& directory = {}) override {
        return AnswerFile({false, title, filter, suffix, directory});
    }
    QString SaveFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& suffix, const QString& directory = {}) override {
        return AnswerFile({true, title, filter, suffix, directory});
    }
    QString InputBox(QWidget*, const QString& caption, const QString& prompt, const QString& value,
                     bool* ok) override {
        InputQuestions.push_back({caption, prompt, value});
        if (const std::function<void()> meanwhile = std::exchange(WhileInputOpen, {}))
            meanwhile();
        std::optional<QString> answer;
        if (!InputAnswers.empty()) {
            answer = InputAnswers.front();
            InputAnswers.pop_front();
        }
        if (ok)
            *ok = answer.has_value();
        return answer.value_or(value);
    }
    int ExecDialog(QDialog& dialog) override {
        Dialogs << QString::fromLatin1(dialog.metaObject()->className());
        if (DialogScripts.empty())
            return QDialog::Rejected;
        const TDialogScript script = DialogScripts.front();
        DialogScripts.pop_front();
        return script(dialog);
    }
    void ShowWait() override {
        ++WaitShows;
        WaitVisible = true;
    }
    void SetWaitHost(const QString& host) override { WaitHosts << host; }
    void HideWait() override { WaitVisible = false; }
    void Terminate() override { ++Terminations; }

private:
    QString AnswerFile(const TFileQuestion& question) {
        FileQuestions.push_back(question);
        if (FileAnswers.empty())
            return {};
        const QString answer = FileAnswers.front();
        FileAnswers.pop_front();
        return answer;
    }
};
