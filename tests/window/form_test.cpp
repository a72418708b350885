// The main window driven as a person would: typing and Enter in Edit1, keys,
// a double-click in the function list, File > Exit, and the set-up that every
// show of the form runs.
#include <QClipboard>
#include <QFontInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTextBlock>

#include <cstdlib>

#include "app/evaluate.h"
#include "app/program_cells.h"
#include "window/tform1.h"
#include "compiler/vorn.h"
#include "readout/listing.h"
#include "message_boxes.h"

namespace {

// The caret line the window shows for a compile error position: that many
// dashes, then "^".
QString CaretLine(int position) { return QString(position, '-') + '^'; }

// The library's verdict on a text, asked directly.
struct Compiled {
  int32_t result;
  int32_t errorPosition;
};
Compiled Compile(const char* text) {
  uint8_t code[kExprCodeBufferSize];
  double result;
  Compiled c{0, -1};
  c.result = ExprCompile(text, code, &result, &c.errorPosition);
  return c;
}

// The x positions where the glyphs drawn in area begin: columns holding a
// dark pixel whose left neighbour holds none. (Their edges differ with the
// background, so whole columns are not compared.)
QList<int> GlyphStarts(const QImage& image, const QRect& area) {
  QList<int> starts;
  bool previousInk = false;
  for (int x = area.left(); x <= area.right(); ++x) {
    bool ink = false;
    for (int y = area.top(); y <= area.bottom() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
    if (ink && !previousInk) starts << x;
    previousInk = ink;
  }
  return starts;
}

QString SelectedOrEmpty(const QLineEdit* edit) { return edit->hasSelectedText() ? edit->selectedText() : QString(); }

// "1+1+...+1" of length characters (odd), whose value is (length + 1) / 2.
QString SumOfOnes(int length) { return QString("1") + QString("+1").repeated((length - 1) / 2); }

// The message CompileAndRunLine, and so the console, gives for a text over 199
// characters.
QString TooLongMessage() {
  Evaluation refused;
  CompileAndRunLine(QByteArray(kExpressionTextSize, '1').constData(), '.', refused);
  return QString::fromLatin1(refused.message);
}

// What Edit3's tool tip shows after a plain result: the loop figure where
// the clock ticks are measured, nothing where they are not.
bool LoopTicksShownFor(const QString& ticks, const QString& toolTip) {
  if (ticks == "NOT AVAILABLE") return toolTip.isEmpty();
  return QRegularExpression("^loop ticks: [0-9]+\\.[0-9]$").match(toolTip).hasMatch();
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT

  TForm1* form = nullptr;
  MessageBoxes* boxes = nullptr;  // every box a test causes is read and closed

  // Types text into Edit1 after emptying it, then presses Enter.
  void Enter(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    form->Edit1->clear();
    QTest::keyClicks(form->Edit1, text);
    QTest::keyClick(form->Edit1, Qt::Key_Return, modifiers);
  }

  struct Shown {
    QString edit2, edit3, listing, label5;
  };
  Shown Controls() const {
    return {form->Edit2->text(), form->Edit3->text(), form->RichEdit1->toPlainText(), form->Label5->text()};
  }
  void CompareUnchanged(const Shown& before) const {
    QCOMPARE(form->Edit2->text(), before.edit2);
    QCOMPARE(form->Edit3->text(), before.edit3);
    QCOMPARE(form->RichEdit1->toPlainText(), before.listing);
  }

 private slots:
  void initTestCase() {
    ApplyApplicationSettings();
    QApplication::setApplicationName("vornbench");  // the title of the boxes, as in the program
  }

  void init() {
    boxes = new MessageBoxes;
    form = new TForm1;
    Form1 = form;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
  }

  void cleanup() {
    delete form;
    form = nullptr;
    delete boxes;
    boxes = nullptr;
    Form1 = nullptr;
  }

  void plainExpression_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("result");
    QTest::newRow("user functions") << "Sum(x,y,3)*Lorz(y)" << 0 << "1.2";
    QTest::newRow("variable") << "x+2.5" << 0 << "3.5";
    QTest::newRow("fifteen digits") << "2/3" << 0 << "0.666666666666667";
    QTest::newRow("shift held with Enter") << "y*y" << int(Qt::ShiftModifier) << "4";
  }

  void plainExpression() {
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, result);
    boxes->texts.clear();
    Enter(text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(boxes->texts, QStringList());
    QCOMPARE(form->Edit2->text(), result);
    QCOMPARE(form->Label5->text(), QString());
    QCOMPARE(SelectedOrEmpty(form->Edit1), text);
    const QString ticks = form->Edit3->text();
    QVERIFY2(ticks == "NOT AVAILABLE" || (!ticks.isEmpty() && ticks.toUInt() == ticks.toULongLong()),
             qPrintable(ticks));
    QVERIFY2(LoopTicksShownFor(ticks, form->Edit3->toolTip()), qPrintable(form->Edit3->toolTip()));
    // The pane holds the whole listing of the routine just compiled, as one entry.
    char listing[kListingTextSize];
    ListCompiledCode(CodeBuffer + 1, kListedCodeLength, listing);
    QCOMPARE(form->RichEdit1->toPlainText(), QString::fromLatin1(listing));
    QVERIFY(form->RichEdit1->toPlainText().contains("ret"));
  }

  void assignment() {
    boxes->texts.clear();
    Enter("x+1");
    const QString ticks = form->Edit3->text();
    const QString loopTicks = form->Edit3->toolTip();
    Enter("x = 5");
    QCOMPARE(boxes->texts, QStringList());
    QCOMPARE(form->Edit2->text(), QString("5"));
    QCOMPARE(form->Edit3->text(), ticks);
    QCOMPARE(form->Edit3->toolTip(), loopTicks);
    QCOMPARE(form->RichEdit1->toPlainText(), QString());
    QCOMPARE(SelectedOrEmpty(form->Edit1), QString("x = 5"));
    Enter("x*2");
    QCOMPARE(form->Edit2->text(), QString("10"));
  }

  // The result field's tool tip holds the exact value of what was evaluated
  // and the error of the result shown, and under it the same expression in
  // doubles; a failure leaves it as it was.
  void exactValueInTheToolTip() {
    boxes->texts.clear();
    // 1/3 is 6004799503160661.333... * 2^-54; the double shown has 6004799503160661.
    Enter("1/3");
    QCOMPARE(form->Edit2->toolTip(), QString("exact: 0.33333333333333333333333333333333  error: 0.3 ulp\n"
                                             "double: 0.33333333333333331  error: 0.3 ulp"));
    // The right side is taken with x = 1, as the routine read it, not with
    // the 0.25 stored afterwards.
    Enter("x = x/4");
    QCOMPARE(form->Edit2->text(), QString("0.25"));
    QCOMPARE(form->Edit2->toolTip(), QString("exact: 0.25  error: 0.0 ulp\ndouble: 0.25  error: 0.0 ulp"));
    const QString afterAssignment = form->Edit2->toolTip();
    Enter("1+*2");
    Enter("x = 1+");
    Enter("1/0");
    QCOMPARE(boxes->texts.size(), 3);
    QCOMPARE(form->Edit2->toolTip(), afterAssignment);
    Enter("0.1+0.2");
    QCOMPARE(form->Edit2->toolTip(), QString("exact: 0.30000000000000001665334536937735  error: 0.5 ulp\n"
                                             "double: 0.30000000000000004  error: 0.5 ulp"));
    // 1 survives in the x87's 64 bits, not in a double's 53.
    Enter("1e16+1-1e16");
    QCOMPARE(form->Edit2->text(), QString("1"));
    QCOMPARE(form->Edit2->toolTip(), QString("exact: 1  error: 0.0 ulp\ndouble: 0  error: 2.0e+323 ulp"));
  }

  void plainCompileError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caret");
    QTest::newRow("operator where an operand stands") << "1+*2" << "--^";
    QTest::newRow("caret past column 21") << "x+x+x+x+x+x+x+x+x+x+x+x-)" << CaretLine(24);
    // Only the empty text stops before the compile.
    QTest::newRow("spaces only") << "   " << CaretLine(Compile("   ").errorPosition);
  }

  void plainCompileError() {
    QFETCH(QString, text);
    QFETCH(QString, caret);
    Enter("y+1");
    const Shown before = Controls();
    boxes->texts.clear();
    Enter(text);
    const Compiled verdict = Compile(text.toLatin1().constData());
    QVERIFY(verdict.result != kExprOk);
    QCOMPARE(boxes->texts, QStringList({ExprErrorTexts[verdict.result]}));
    QCOMPARE(boxes->titles, QStringList({"vornbench"}));
    QVERIFY2(boxes->widths[0] >= TitleWidthNeeded("vornbench"), qPrintable(QString::number(boxes->widths[0])));
    QCOMPARE(form->Label5->text(), caret);
    QCOMPARE(SelectedOrEmpty(form->Edit1), text);
    CompareUnchanged(before);
  }

  void assignmentCompileError() {
    Enter("y+1");
    const Shown before = Controls();
    boxes->texts.clear();
    Enter("x = 1+");
    QCOMPARE(boxes->texts, QStringList({ExprErrorTexts[Compile(" 1+").result]}));
    QCOMPARE(form->Label5->text(), QString());
    CompareUnchanged(before);
  }

  // Once the right side has compiled and run, the pane is emptied, whether
  // the library then stores the value or refuses the name.
  void refusedNameEmptiesThePane_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");  // as the library is asked to store it
    QTest::addColumn<QString>("value");
    QTest::newRow("no name") << "= 5" << "" << "5";
    QTest::newRow("an expression for a name") << "a-b = 3" << "a-b" << "3";
  }

  void refusedNameEmptiesThePane() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    Enter("y+1");
    QVERIFY(!form->RichEdit1->toPlainText().isEmpty());
    boxes->texts.clear();
    Enter(text);
    QCOMPARE(boxes->texts, QStringList({ExprErrorTexts[ExprSetVariable(name.toLatin1().constData(), 0)]}));
    QCOMPARE(form->Edit2->text(), value);
    QCOMPARE(form->RichEdit1->toPlainText(), QString());
  }

  // A fault inside the routine ends the handling with the class library's
  // message; what the routine would have shown stays as it was.
  void faultInTheRoutine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("division by zero") << "1/0" << "Floating point division by zero";
    QTest::newRow("division by a variable's zero") << "y/(x-1)" << "Floating point division by zero";
  }

  void faultInTheRoutine() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    Enter("y+1");
    const Shown before = Controls();
    boxes->texts.clear();
    Enter(text);
    QCOMPARE(boxes->texts, QStringList({message}));
    CompareUnchanged(before);
    QCOMPARE(SelectedOrEmpty(form->Edit1), text);
    // The window goes on working.
    Enter("x+y");
    QCOMPARE(form->Edit2->text(), QString("3"));
  }

  void enterOnEmptyText() {
    Enter("y+1");
    Enter("1+*2");
    QVERIFY(!form->Label5->text().isEmpty());
    const Shown before = Controls();
    boxes->texts.clear();
    Enter("");
    QCOMPARE(boxes->texts, QStringList());
    QCOMPARE(form->Label5->text(), QString());
    CompareUnchanged(before);
  }

  // Any other key empties the caret line and changes nothing else.
  void otherKeysEmptyTheCaretLine_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("letter") << int(Qt::Key_A) << 0;
    QTest::newRow("digit") << int(Qt::Key_7) << 0;
    QTest::newRow("arrow") << int(Qt::Key_Left) << 0;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
  }

  void otherKeysEmptyTheCaretLine() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Enter("y+1");
    Enter("1+*2");
    QCOMPARE(form->Label5->text(), QString("--^"));
    const Shown before = Controls();
    boxes->texts.clear();
    QTest::keyClick(form->Edit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form->Label5->text(), QString());
    QCOMPARE(boxes->texts, QStringList());
    CompareUnchanged(before);
  }

  // Edit1 keeps a text of any length, typed or pasted. Enter evaluates one of
  // 199 characters; one that is longer is refused with the console's message
  // and nothing is evaluated (its first 199 characters would give a result).
  void textsOfAnyLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("result");  // empty: refused
    QTest::newRow("199 typed") << SumOfOnes(199) << false << "100";
    QTest::newRow("199 pasted") << SumOfOnes(199) << true << "100";
    QTest::newRow("201 typed") << SumOfOnes(201) << false << "";
    QTest::newRow("251 pasted") << SumOfOnes(251) << true << "";
  }

  void textsOfAnyLength() {
    QFETCH(QString, text);
    QFETCH(bool, pasted);
    QFETCH(QString, result);
    Enter("y+1");
    const Shown before = Controls();
    boxes->texts.clear();
    form->Edit1->clear();
    if (pasted) {
      QApplication::clipboard()->setText(text);
      QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(form->Edit1, text);
    }
    QCOMPARE(form->Edit1->text(), text);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(form->Edit1->text(), text);
    if (result.isEmpty()) {
      QCOMPARE(boxes->texts, QStringList({TooLongMessage()}));
      QCOMPARE(form->Label5->text(), QString());
      CompareUnchanged(before);
    } else {
      QCOMPARE(boxes->texts, QStringList());
      QCOMPARE(form->Edit2->text(), result);
    }
  }

  void functionListHoldsTheLibrarysNames() {
    QStringList expected;
    for (int i = 0; ExprFunctionNames[i][0] != '\0' && i < kMaxListedFunctions; ++i)
      expected << ExprFunctionNames[i];
    QStringList listed;
    for (int i = 0; i < form->Memo1->Lines->Count(); ++i) listed << (*form->Memo1->Lines)[i];
    QCOMPARE(listed, expected);
  }

  // A double-click on a name appends exactly that name, however long the
  // text grows, and evaluates nothing.
  void doubleClickAppendsTheName_data() {
    QTest::addColumn<QString>("text");  // a compile error: the caret line stays
    QTest::addColumn<QString>("name");
    QTest::newRow("short text") << "2*" << "sqrt";
    QTest::newRow("past 199 characters") << QString(195, ' ') + "2*" << "asinh";
  }

  void doubleClickAppendsTheName() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    Enter("y+1");
    Enter(text);
    const Shown before = Controls();
    int line = -1;
    for (int i = 0; i < form->Memo1->Lines->Count(); ++i)
      if ((*form->Memo1->Lines)[i] == name) line = i;
    QVERIFY2(line >= 0, "the name is in the function list");
    QTextCursor cursor(form->Memo1->document()->findBlockByNumber(line));
    form->Memo1->setTextCursor(cursor);
    form->Memo1->ensureCursorVisible();
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    const QPoint inName = form->Memo1->cursorRect(cursor).center();
    boxes->texts.clear();
    QTest::mouseDClick(form->Memo1->viewport(), Qt::LeftButton, {}, inName);
    QCOMPARE(form->Edit1->text(), text + name);
    QCOMPARE(boxes->texts, QStringList());
    CompareUnchanged(before);
    QCOMPARE(form->Label5->text(), before.label5);
  }

  // Up and Down in Edit1 walk the expressions entered in this run, as in a
  // terminal: every key reaches Edit1KeyDown first (the caret line goes),
  // the text being typed comes back below the newest, and what Up brings
  // back evaluates as typed.
  void upAndDownBringBackEarlierExpressions() {
    Enter("1+1");
    Enter("2*3");
    Enter("2*3");  // the same again is kept once
    Enter("");     // nothing to keep
    Enter("1+*2");
    QCOMPARE(form->Label5->text(), QString("--^"));
    form->Edit1->clear();
    QTest::keyClicks(form->Edit1, "y-");
    struct Step {
      Qt::Key key;
      const char* shown;
    };
    const Step steps[] = {
        {Qt::Key_Up, "1+*2"}, {Qt::Key_Up, "2*3"},   {Qt::Key_Up, "1+1"}, {Qt::Key_Up, "1+1"},
        {Qt::Key_Down, "2*3"}, {Qt::Key_Down, "1+*2"}, {Qt::Key_Down, "y-"}, {Qt::Key_Down, "y-"},
    };
    for (const Step& step : steps) {
      QTest::keyClick(form->Edit1, step.key);
      QCOMPARE(form->Edit1->text(), QString(step.shown));
      QCOMPARE(form->Label5->text(), QString());
    }
    boxes->texts.clear();
    QTest::keyClick(form->Edit1, Qt::Key_Up);
    QTest::keyClick(form->Edit1, Qt::Key_Up);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(form->Edit2->text(), QString("6"));
    QCOMPARE(boxes->texts, QStringList());
    // Entered again, the recalled text is the newest.
    form->Edit1->clear();
    QTest::keyClick(form->Edit1, Qt::Key_Up);
    QCOMPARE(form->Edit1->text(), QString("2*3"));
  }

  // With the focus in the function list, the arrow keys move its caret and
  // Enter appends the name on the caret's line to Edit1, as a double-click
  // does, and evaluates nothing.
  void enterInTheFunctionListAppendsTheName() {
    Enter("y+1");
    Enter("2*");
    const Shown before = Controls();
    int line = -1;
    for (int i = 0; i < form->Memo1->Lines->Count(); ++i)
      if ((*form->Memo1->Lines)[i] == "sqrt") line = i;
    QVERIFY2(line > 0, "sqrt is in the function list, not first");
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < line; ++i) QTest::keyClick(form->Memo1, Qt::Key_Down);
    boxes->texts.clear();
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QCOMPARE(form->Edit1->text(), QString("2*sqrt"));
    QTest::keyClick(form->Memo1, Qt::Key_Up);
    QTest::keyClick(form->Memo1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form->Edit1->text(), QString("2*sqrt") + (*form->Memo1->Lines)[line - 1]);
    QCOMPARE(boxes->texts, QStringList());
    CompareUnchanged(before);
    QCOMPARE(form->Memo1->toPlainText().count('\n'), form->Memo1->Lines->Count() - 1);
  }

  void fileExitEndsTheLoop() {
    QTimer::singleShot(0, form, [this] {
      QMenuBar* bar = form->MainMenu1;
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->File1->menuAction()).center());
      QTRY_VERIFY(form->File1->isVisible());
      QTest::mouseClick(form->File1, Qt::LeftButton, {}, form->File1->actionGeometry(form->Exit1).center());
    });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!form->isVisible());
  }

  // The controls stand where the form description puts them, in its fonts;
  // the client area is fixed; labels fit their captions.
  void layoutOfTheWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");  // an empty size: the label sizes itself
    QTest::addColumn<QString>("family");
    QTest::newRow("Label1") << "Label1" << QRect(32, 8, 0, 0) << "Liberation Sans";
    QTest::newRow("Label2") << "Label2" << QRect(32, 64, 0, 0) << "Liberation Sans";
    QTest::newRow("Label3") << "Label3" << QRect(32, 120, 0, 0) << "Liberation Sans";
    QTest::newRow("Label4") << "Label4" << QRect(168, 120, 0, 0) << "Liberation Sans";
    QTest::newRow("Label6") << "Label6" << QRect(280, 64, 0, 0) << "Liberation Sans";
    QTest::newRow("Edit1") << "Edit1" << QRect(32, 24, 401, 22) << "Liberation Mono";
    QTest::newRow("Edit2") << "Edit2" << QRect(32, 80, 153, 22) << "Liberation Mono";
    QTest::newRow("Memo1") << "Memo1" << QRect(32, 136, 105, 169) << "Liberation Mono";
    QTest::newRow("RichEdit1") << "RichEdit1" << QRect(168, 136, 265, 169) << "Liberation Mono";
    QTest::newRow("Edit3") << "Edit3" << QRect(280, 80, 153, 21) << "Liberation Sans";
  }

  void layoutOfTheWindow() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, family);
    auto* control = form->centralWidget()->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->pos(), place.topLeft());
    if (!place.size().isEmpty()) QCOMPARE(control->size(), place.size());
    QCOMPARE(QFontInfo(control->font()).family(), family);
    QCOMPARE(QFontInfo(control->font()).pixelSize(), 11);
    if (auto* label = qobject_cast<QLabel*>(control)) {
      const QSize text = label->fontMetrics().size(0, label->text());
      QVERIFY(label->width() >= text.width() && label->height() >= text.height());
    }
  }

  void windowSettings() {
    QCOMPARE(form->windowTitle(), QString("Parser/compiler Test Platform"));
    QCOMPARE(form->centralWidget()->size(), QSize(462, 329));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->RichEdit1->font().bold());
    QVERIFY(form->Memo1->isReadOnly());
    QVERIFY(!form->RichEdit1->isReadOnly());
    // "Disassembly of compiled code" and an empty second line.
    QVERIFY(form->Label4->height() >= 2 * form->Label1->height());
    // Centred on the desktop, within the frame's width: the frame is not known
    // before the window is first shown.
    const QPointF off = QRectF(form->frameGeometry()).center() -
                        QRectF(QGuiApplication::primaryScreen()->geometry()).center();
    QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4, qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Edit1));
    QWidget* next = form->Edit1;
    for (QWidget* expected : std::initializer_list<QWidget*>{form->Edit2, form->Memo1, form->RichEdit1, form->Edit3}) {
      next = next->nextInFocusChain();
      while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      QCOMPARE(next, expected);
    }
  }

  // Tab and Shift+Tab, sent to the window as the window system sends them,
  // move through the tab order 0 to 4 and wrap; the listing pane takes no
  // tab.
  void tabMovesThroughTheTabOrder_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("visited");  // starting from Edit1
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0
                         << QStringList({"Edit2", "Memo1", "RichEdit1", "Edit3", "Edit1"});
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                               << QStringList({"Edit3", "RichEdit1", "Memo1", "Edit2", "Edit1"});
  }

  void tabMovesThroughTheTabOrder() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, visited);
    Enter("y+1");
    const QString listing = form->RichEdit1->toPlainText();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Edit1));
    QStringList focused;
    for (int step = 0; step < visited.size(); ++step) {
      QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      focused << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(focused, visited);
    QCOMPARE(form->RichEdit1->toPlainText(), listing);
  }

  // Each glyph of the caret line drawn in Label5 begins in the pixel column
  // where it begins when Edit1 shows that line: each dash stands under one
  // character of the text, the "^" under the error. picture is the window
  // as it showed the caret line.
  void CompareCaretWithEdit1(const QImage& picture) {
    const QString caret = form->Label5->text();
    const QRect label = QRect(form->Label5->mapTo(form, QPoint()), form->Label5->size());
    form->Edit1->setText(caret);
    form->Edit1->deselect();
    form->Edit1->clearFocus();  // no text cursor in the picture
    const QRect edit = QRect(form->Edit1->mapTo(form, QPoint()), form->Edit1->size()).adjusted(2, 2, -2, -2);
    const QImage reference = form->grab().toImage();
    const QList<int> underEdit = GlyphStarts(picture, label);
    QCOMPARE(underEdit.size(), caret.size());
    QCOMPARE(underEdit, GlyphStarts(reference, edit));
  }

  // After a compile error the caret line stands under Edit1 with each dash
  // under one character. The picture of the window then goes to the README.
  void pictureAfterACompileError() {
    Enter("Sum(x,y,3)*Lorz(y)");
    Enter("sin(2*x) + Lorz(y)/*3");
    QCOMPARE(form->Label5->text(), CaretLine(19));
    QCOMPARE(boxes->texts.size(), 1);
    const QImage picture = form->grab().toImage();
    const bool toDocs = qEnvironmentVariable("VORN_UPDATE_DOCS") == "1";
    const QString path = toDocs ? VORN_SOURCE_DIR "/docs/window.png" : VORN_BINARY_DIR "/window.png";
    QVERIFY2(picture.save(path), qPrintable(path));
    CompareCaretWithEdit1(picture);
  }

  // An error beyond column 21 has its caret under it as well: in a text the
  // field shows whole, and in one wider than the field, which the field then
  // shows from its first character, all of it still selected.
  void caretUnderAnErrorPastColumn21_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("the field shows it whole") << "x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x-)";
    QTest::newRow("wider than the field") << "x+x+x+x+x+x+x+x+x+x+x+x+x+x+x-)" + QString("+1").repeated(60);
  }

  void caretUnderAnErrorPastColumn21() {
    QFETCH(QString, text);
    Enter(text);
    const int position = text.indexOf(')');
    QCOMPARE(form->Label5->text(), CaretLine(position));
    QCOMPARE(SelectedOrEmpty(form->Edit1), text);
    const QImage withCaret = form->grab().toImage();
    // Edit1 shows the text from its first character: without the highlight,
    // its first glyphs begin where they begin in a field that holds only
    // the text up to the error.
    const QRect edit = QRect(form->Edit1->mapTo(form, QPoint()), form->Edit1->size()).adjusted(2, 2, -2, -2);
    form->Edit1->deselect();
    form->Edit1->clearFocus();
    const QList<int> shown = GlyphStarts(form->grab().toImage(), edit).mid(0, position + 1);
    form->Edit1->setText(text.left(position + 1));
    QCOMPARE(shown, GlyphStarts(form->grab().toImage(), edit));
    // The caret row lines up with the field's columns.
    CompareCaretWithEdit1(withCaret);
  }

  // Each show of the form repeats the whole set-up; a show that the window
  // system raises on its own (a restore from minimised) does not.
  void everyShowRepeatsTheSetUp() {
    const int names = form->Memo1->Lines->Count();
    Enter("x = 5");
    Enter("y = 7");

    // A show event as the window system raises it on a restore from
    // minimised. sendEvent would clear its spontaneous flag, so it goes to
    // the form's event handler directly.
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    static_cast<QObject*>(form)->event(&restored);
    form->showMinimized();
    form->showNormal();
    Enter("x+y");
    QCOMPARE(form->Edit2->text(), QString("12"));

    form->hide();
    form->show();
    Enter("x+y");
    QCOMPARE(form->Edit2->text(), QString("3"));
    QCOMPARE(form->Memo1->Lines->Count(), names);
  }
};

QTEST_MAIN(FormTest)
#include "form_test.moc"
