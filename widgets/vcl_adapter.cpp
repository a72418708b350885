#include "widgets/vcl_adapter.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct KeyCode {
  int qtKey;
  WORD virtualKey;
};

// Keys whose Qt code differs from their virtual-key code. Letters and digits
// share their codes and need no row.
constexpr KeyCode kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},        {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},        {Qt::Key_Escape, VK_ESCAPE},   {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, 33},          {Qt::Key_PageDown, 34},        {Qt::Key_End, 35},
    {Qt::Key_Home, 36},            {Qt::Key_Left, VK_LEFT},       {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},       {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},          {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},            {Qt::Key_NumLock, 144},        {Qt::Key_ScrollLock, 145},
    // Punctuation on a US keyboard, shifted or not: the code of the key.
    {Qt::Key_Semicolon, 186},      {Qt::Key_Colon, 186},          {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},           {Qt::Key_Comma, 188},          {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},          {Qt::Key_Underscore, 189},     {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},        {Qt::Key_Slash, 191},          {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},      {Qt::Key_AsciiTilde, 192},     {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},      {Qt::Key_Backslash, 220},      {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},   {Qt::Key_BraceRight, 221},     {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    // Shifted digits on a US keyboard.
    {Qt::Key_Exclam, '1'},         {Qt::Key_At, '2'},             {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},         {Qt::Key_Percent, '5'},        {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},      {Qt::Key_Asterisk, '8'},       {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The keypad's own codes, for keys that arrive with the keypad modifier.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},  {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Comma, 110}, {Qt::Key_Slash, 111},
};
enum : WORD { VK_NUMPAD0 = 96, VK_F1 = 112 };
enum : int { kFunctionKeys = 24 };

WORD Lookup(const KeyCode* table, size_t count, int key) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].qtKey == key) return table[i].virtualKey;
  return 0;
}

template <size_t N>
WORD Lookup(const KeyCode (&table)[N], int key) {
  return Lookup(table, N, key);
}

QString ApplicationTitle() { return QApplication::applicationName(); }

// Room in a title bar besides the title, in squares as wide as the bar is
// high: the window's icon, three buttons and the space around them.
enum : int { kTitleBarSquares = 5 };

// The width at which a window manager can show the whole of the window's
// title: the title in the title-bar font, bold as title bars often draw it,
// and the room beside it; at most the width of the screen.
int TitleBarWidth(const QWidget& window) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int square = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  const int width = QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarSquares * square;
  const QScreen* screen = window.screen();
  return screen ? qMin(width, screen->availableGeometry().width()) : width;
}

// A message box takes the smallest width of its layout, which for a short
// text leaves too little room for the title. A row of that width, and of no
// height, below the others makes the box wide enough.
void WidenForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
  WidenForTitle(box);
  box.exec();
}

}  // namespace

WORD VirtualKeyCode(const QKeyEvent& event) {
  const int key = event.key();
  if (event.modifiers() & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return WORD(VK_NUMPAD0 + (key - Qt::Key_0));
    if (WORD code = Lookup(kKeypadKeys, key)) return code;
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return WORD(key);
  if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys) return WORD(VK_F1 + (key - Qt::Key_F1));
  return Lookup(kNamedKeys, key);
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState state = 0;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  return state;
}

void ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void ShowException(const std::exception& error) {
  ShowBox(QMessageBox::Critical, QString::fromLatin1(error.what()));
}

// --- TStrings ---------------------------------------------------------------

void TStrings::Clear() { document_->clear(); }

void TStrings::Add(const QString& text) {
  QTextCursor cursor(document_);
  cursor.movePosition(QTextCursor::End);
  if (!document_->isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
}

int TStrings::Count() const { return document_->isEmpty() ? 0 : document_->blockCount(); }

QString TStrings::operator[](int index) const {
  return document_->findBlockByNumber(index).text();
}

// --- Controls -----------------------------------------------------------------

void TLabel::setText(const QString& caption) {
  QLabel::setText(caption);
  adjustSize();
}

namespace {

// Runs handler with the key's virtual-key code and shift state. Returns
// whether the control should still handle the key: the handler completed
// and left the code non-zero.
bool KeyGoesOn(const TKeyEvent& handler, QObject* sender, const QKeyEvent& event) {
  WORD key = VirtualKeyCode(event);
  const TShiftState shift = ShiftStateOf(event.modifiers());
  bool completed = true;
  if (handler) completed = Dispatch([&] { handler(sender, key, shift); });
  return completed && key != 0;
}

}  // namespace

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (KeyGoesOn(OnKeyDown, this, *event))
    QLineEdit::keyPressEvent(event);
  else
    event->accept();
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(&lines_), lines_(document()) {
  setTabChangesFocus(true);
}

QString TMemo::SelText() const {
  return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void TMemo::SelectCaretLine() {
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (OnDblClick) Dispatch([&] { OnDblClick(this); });
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (KeyGoesOn(OnKeyDown, this, *event))
    QPlainTextEdit::keyPressEvent(event);
  else
    event->accept();
}

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), Lines(&lines_), lines_(document()) {
  setTabChangesFocus(true);
}

// --- TForm ----------------------------------------------------------------------

namespace {

// A font height below zero is the character height in pixels.
void ApplyFontHeight(QWidget* widget) {
  const QVariant height = widget->property("fontHeight");
  if (!height.isValid() || height.toInt() >= 0) return;
  QFont font = widget->font();
  font.setPixelSize(-height.toInt());
  widget->setFont(font);
}

Qt::WindowFlags BorderFlags(const QString& icons, bool fixedBorder) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  const QStringList names = icons.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (names.contains(QLatin1String("biSystemMenu")))
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (names.contains(QLatin1String("biMinimize"))) flags |= Qt::WindowMinimizeButtonHint;
  if (names.contains(QLatin1String("biMaximize"))) flags |= Qt::WindowMaximizeButtonHint;
  if (fixedBorder) flags |= Qt::MSWindowsFixedSizeDialogHint;
  return flags;
}

}  // namespace

void TForm::Loaded() {
  ApplyFontHeight(this);
  for (QWidget* widget : findChildren<QWidget*>()) ApplyFontHeight(widget);
  for (TLabel* label : findChildren<TLabel*>()) label->adjustSize();
  // Qt's read-only text takes the mouse only; the class library's read-only
  // memo keeps a caret that the arrow keys move.
  for (TMemo* memo : findChildren<TMemo*>())
    if (memo->isReadOnly())
      memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  const QVariant clientWidth = property("clientWidth");
  const QVariant clientHeight = property("clientHeight");
  if (clientWidth.isValid() && clientHeight.isValid() && centralWidget())
    centralWidget()->setFixedSize(clientWidth.toInt(), clientHeight.toInt());

  const bool fixedBorder = property("borderStyle").toString() == QLatin1String("bsSingle");
  if (fixedBorder) layout()->setSizeConstraint(QLayout::SetFixedSize);
  if (property("borderIcons").isValid())
    setWindowFlags(BorderFlags(property("borderIcons").toString(), fixedBorder));
}

void TForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  if (!positioned_) {
    positioned_ = true;
    if (property("position").toString() == QLatin1String("poDesktopCenter")) {
      const QRect desktop = QGuiApplication::primaryScreen()->geometry();
      move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
  }
  if (OnShow) Dispatch([&] { OnShow(this); });
}

// --- Application ------------------------------------------------------------------

void ApplyApplicationSettings() {
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Liberation Sans has Arial's metrics, the closest here to the window font.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  std::setlocale(LC_NUMERIC, "C");
}

namespace {

const char kConsoleName[] = "vorn-eval";
enum : size_t { kConsolePathSize = PATH_MAX };

// The console front end by its full path: the program of that name in the
// folder of this program's executable, where the build puts both. Its bare
// name when it is not there.
void FindConsole(char* path) {
  const ssize_t length = readlink("/proc/self/exe", path, kConsolePathSize - 1);
  if (length > 0) {
    path[length] = '\0';
    if (char* slash = std::strrchr(path, '/')) {
      const size_t folder = size_t(slash - path) + 1;
      if (folder + sizeof kConsoleName <= kConsolePathSize) {
        std::memcpy(path + folder, kConsoleName, sizeof kConsoleName);
        if (access(path, X_OK) == 0) return;
      }
    }
  }
  std::snprintf(path, kConsolePathSize, "%s", kConsoleName);
}

QtMessageHandler previousHandler = nullptr;
QList<std::pair<QtMsgType, QString>>* heldMessages = nullptr;

// While the Qt application is created, a fatal message means that no window
// system could be reached, and Qt would abort after it. The warnings before
// it say the same in Qt's words, so they are held back and passed on only
// when the start-up succeeds.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    if (heldMessages) heldMessages->append({type, text});
    return;
  }
  char console[kConsolePathSize];
  FindConsole(console);
  const char* display = std::getenv("DISPLAY");
  if (display && *display)
    std::fprintf(stderr, "vornbench: cannot open a window on display %s; use the console front end %s\n",
                 display, console);
  else
    std::fprintf(stderr, "vornbench: no display to open a window on; use the console front end %s\n", console);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}

TApplication::~TApplication() {
  delete mainForm_;
  delete application_;
}

void TApplication::Initialize() {
  QList<std::pair<QtMsgType, QString>> held;
  heldMessages = &held;
  previousHandler = qInstallMessageHandler(StartUpMessageHandler);
  application_ = new QApplication(argc_, argv_);
  qInstallMessageHandler(previousHandler);
  heldMessages = nullptr;
  for (const auto& message : held) {
    if (previousHandler)
      previousHandler(message.first, QMessageLogContext(), message.second);
    else
      std::fprintf(stderr, "%s\n", qPrintable(message.second));
  }
  ApplyApplicationSettings();
}

void TApplication::Run() {
  if (mainForm_) mainForm_->show();
  application_->exec();
}

void TApplication::ShowException(const std::exception& error) {
  if (application_)
    ::ShowException(error);
  else
    std::fprintf(stderr, "vornbench: %s\n", error.what());
}
