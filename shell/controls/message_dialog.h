#pragma once
// The dialog behind every message box: an optional icon, the text wrapped at half the screen's width,
// and a row of buttons each giving an answer. Ctrl+C copies the text, which the mouse can select too.

#include <QDialog>
#include <QList>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace kirlet::controls {

enum class DialogIcon { None, Question, Stop };

struct DialogButton {
    QString text;
    bool answer = true;
};

struct DialogDesign {
    QString caption;
    QString text;
    DialogIcon icon = DialogIcon::None;
    QList<DialogButton> buttons; // left to right
    qsizetype defaultButton = 0; // has the focus and answers Enter
    bool escapeAnswer = true;    // the answer of Esc and of closing the window
};

class MessageDialog : public QDialog {
    Q_OBJECT

public:
    explicit MessageDialog(const DialogDesign& design, QWidget* parent = nullptr);

    // Shows the dialog modally over every window, centred on the screen, and answers the button pressed.
    bool ask();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void addIcon(DialogIcon icon, QHBoxLayout* row);
    void addText(const QString& text, QHBoxLayout* row);
    void addButtons(const DialogDesign& design, QVBoxLayout* layout);
    void centreOnScreen();

    QString text_;
    bool answer_ = false;
    bool escapeAnswer_ = true;
};

} // namespace kirlet::controls
