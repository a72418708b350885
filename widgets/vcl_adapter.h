// A thin layer over Qt Widgets for what the window expects of its class
// library and Qt does differently: key-down events with Windows virtual-key
// codes that run before the edit handles the key, ShowMessage, the default
// display of an exception that leaves a handler, labels that size themselves
// to their caption, the memo's word selection and its selected text, the
// controls' Lines, and a form that applies its description's settings.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>

#include <cstdint>
#include <exception>
#include <functional>

class QApplication;
class QKeyEvent;
class QTextDocument;

using WORD = uint16_t;

// Windows virtual-key codes of the keys the bench knows by name.
enum : WORD {
  VK_BACK = 8,
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_SHIFT = 16,
  VK_CONTROL = 17,
  VK_MENU = 18,  // Alt
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_DELETE = 46,
};

// The modifier keys held while a key went down, as bits.
using TShiftState = unsigned;
enum : TShiftState { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// The Windows virtual-key code of a Qt key event: letters 'A'-'Z' and digits
// '0'-'9' as their upper-case character codes, named keys from a table,
// punctuation as on a US keyboard, the keypad's keys as the keypad's. 0 for a
// key without a code.
WORD VirtualKeyCode(const QKeyEvent& event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// A modal box with the text and an OK button; returns when it is closed.
void ShowMessage(const QString& text);

// The default exception display: a modal box with the exception's message.
void ShowException(const std::exception& error);

// Runs handler; an exception that leaves it is shown by ShowException and
// goes no further. Returns false when the handler ended by an exception.
template <typename Handler>
bool Dispatch(Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    ShowException(error);
    return false;
  }
}

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, WORD& Key, TShiftState Shift)>;

// A control's text as a list of lines.
class TStrings {
 public:
  explicit TStrings(QTextDocument* document) : document_(document) {}
  void Clear();
  // Adds text as a new last line; line feeds in it start further lines.
  void Add(const QString& text);
  int Count() const;
  QString operator[](int index) const;

 private:
  QTextDocument* document_;
};

// A label that sizes itself to its caption whenever the caption is set
// through this class.
class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void setText(const QString& caption);
};

// A single-line edit whose OnKeyDown runs before the edit handles the key.
// The key goes on to the edit afterwards unless the handler set it to 0 or
// ended by an exception.
class TEdit : public QLineEdit {
 public:
  explicit TEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  TKeyEvent OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A multi-line edit: a double-click selects the word under the pointer, then
// OnDblClick runs. OnKeyDown runs before the memo handles a key, as in
// TEdit. Tab and Shift+Tab move the focus, as the class library's memo does
// unless it is told to take tabs; a read-only memo keeps a caret that the
// arrow keys move (see TForm::Loaded).
class TMemo : public QPlainTextEdit {
 public:
  explicit TMemo(QWidget* parent = nullptr);
  TStrings* const Lines;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  QString SelText() const;
  // Selects the text of the line that holds the caret.
  void SelectCaretLine();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TStrings lines_;
};

// A multi-line edit of formatted text. Tab and Shift+Tab move the focus, as
// the class library's rich edit does unless it is told to take tabs.
class TRichEdit : public QTextEdit {
 public:
  explicit TRichEdit(QWidget* parent = nullptr);
  TStrings* const Lines;

 private:
  TStrings lines_;
};

// A main window that applies the settings of its description (see
// window/form1.ui) once its widgets exist, and raises OnShow for every show of
// the form that the program asks for, not for those the window system raises
// on its own (a restore from minimised).
class TForm : public QMainWindow {
 public:
  explicit TForm(QWidget* parent = nullptr) : QMainWindow(parent) {}
  TNotifyEvent OnShow;

 protected:
  // Applies fonts, label sizes, the client size, the border and its icons,
  // and gives read-only memos a caret the keyboard moves.
  void Loaded();
  void showEvent(QShowEvent* event) override;

 private:
  bool positioned_ = false;
};

// Settings of the whole program: the widget style the form's pixel layout
// was made for, a stand-in for the window font, and the C numeric locale
// that Qt's start-up replaced from the environment.
void ApplyApplicationSettings();

// The application object: Initialize, CreateForm, Run and the exception
// display of start-up.
class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  // Creates the Qt application. Where no display can be opened, prints one
  // line that names the console front end by its full path and ends the
  // process with code 1.
  void Initialize();
  template <typename Form>
  void CreateForm(Form*& reference) {
    Form* form = new Form();
    reference = form;
    if (!mainForm_) mainForm_ = form;
  }
  // Shows the main form and runs the message loop until it closes.
  void Run();
  void ShowException(const std::exception& error);

 private:
  int& argc_;
  char** argv_;
  QApplication* application_ = nullptr;
  QWidget* mainForm_ = nullptr;
};
