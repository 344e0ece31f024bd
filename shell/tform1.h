#pragma once
// The main window: a source pane on the left, a destination pane on the right, the toolbar with the
// whole-directory and About buttons, a status line, and the popup menus of the two file lists. Its
// handlers are thin: the work they start lives in the command files.

#include "recode_commands.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1& ui() { return *ui_; }
    RecodeCommands& commands() { return *commands_; }

    // Event handlers, named after their control and event.
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void N1Click();
    void N3Click();
    void N4Click();
    void N6Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceOnScreen();
    void LinkPanes();
    void RouteEvents();
    void Run(void (TForm1::*handler)());
    void ViewSelectedFile(const kirlet::controls::FileListBox& list);
    void EnableCommands();

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<RecodeCommands> commands_;
    bool converting_ = false;
    QPointer<QWidget> focusBeforeConverting_;
    bool closeRequested_ = false; // while a conversion ran
};

// The program's main window, created at start-up.
extern TForm1* Form1;
