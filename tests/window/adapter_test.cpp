// The widget adapter: virtual-key codes, the order of key-down and the edit's
// own handling, the exception display, Lines, auto-sizing labels and the
// memo's word selection.
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>

#include <stdexcept>

#include "widgets/vcl_adapter.h"
#include "message_boxes.h"

Q_DECLARE_METATYPE(Qt::Key)

class AdapterTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test, so every widget built below is made after
  // ApplyApplicationSettings has run.
  void initTestCase() { ApplyApplicationSettings(); }

  // QtTest runs virtualKeyCodes once for each row added here, and each row gives a Qt key, its
  // modifiers as an int, and the expected code.
  void virtualKeyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // Codes from the Windows virtual-key table.
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << 0x0D;
    // Keypad Enter yields the same 0x0D as the main Enter, so the keypad modifier changes nothing
    // here, unlike the digit at the keypad-5 row.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0x0D;
    QTest::newRow("A") << int(Qt::Key_A) << 0 << 0x41;
    QTest::newRow("shift Z") << int(Qt::Key_Z) << int(Qt::ShiftModifier) << 0x5A;
    QTest::newRow("0") << int(Qt::Key_0) << 0 << 0x30;
    QTest::newRow("9") << int(Qt::Key_9) << 0 << 0x39;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << 0x25;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << 0x26;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << 0x27;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << 0x28;
    QTest::newRow("shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 0x10;
    QTest::newRow("control") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 0x11;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << 0x08;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << 0x1B;
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << 0x20;
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << 0x2E;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 0x70;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 0x7B;
    // With KeypadModifier the digit 5 gives 0x65, not the 0x35 that the main-row digits 0x30 to
    // 0x39 above would give.
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0x65;
    QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << 0x6A;
    // Shifted punctuation reports the key that made it: '(' gives 0x39, the same code as the
    // unshifted '9'.
    QTest::newRow("'(' is shifted 9") << int(Qt::Key_ParenLeft) << int(Qt::ShiftModifier) << 0x39;
    QTest::newRow("'+' is shifted '='") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 0xBB;
    QTest::newRow("'-'") << int(Qt::Key_Minus) << 0 << 0xBD;
    QTest::newRow("'.'") << int(Qt::Key_Period) << 0 << 0xBE;
  }

  // The event carries only the key and modifiers, with an empty text, so VirtualKeyCode has to
  // derive the code from those two alone.
  void virtualKeyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(VirtualKeyCode(event)), expected);
  }

  // No modifiers give 0, and several modifiers together OR their flags into one set.
  void shiftState() {
    QCOMPARE(ShiftStateOf(Qt::NoModifier), 0u);
    QCOMPARE(ShiftStateOf(Qt::ShiftModifier), TShiftState(ssShift));
    QCOMPARE(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier),
             TShiftState(ssShift | ssCtrl | ssAlt));
  }

  // The handler sees the text as it was before the key; the key then edits
  // the field unchanged.
  void keyDownRunsBeforeTheEdit() {
    // Trace: 'a' and 'b' reach the handler as 'A' and 'B'. Left changes no text, so both Left and
    // X see "ab". The cursor now sits between a and b, so X yields "axb".
    TEdit edit;
    QStringList seen;
    QList<int> keys;
    // key is a reference, so the handler may change it before the edit acts, as the next test
    // does.
    edit.OnKeyDown = [&](QObject* sender, WORD& key, TShiftState) {
      QCOMPARE(sender, &edit);
      seen << edit.text();
      keys << key;
    };
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_X);
    QCOMPARE(seen, QStringList({"", "a", "ab", "ab"}));
    QCOMPARE(keys, QList<int>({'A', 'B', VK_LEFT, 'X'}));
    QCOMPARE(edit.text(), QString("axb"));
  }

  void keySetToZeroIsSwallowed() {
    TEdit edit;
    edit.OnKeyDown = [](QObject*, WORD& key, TShiftState) {
      // A zeroed key never reaches the edit, so typing a, x, b leaves "ab".
      if (key == 'X') key = 0;
    };
    QTest::keyClicks(&edit, "axb");
    QCOMPARE(edit.text(), QString("ab"));
  }

  // An exception that leaves a handler is shown with its message, and the
  // program goes on handling events.
  void exceptionLeavingAHandlerIsShown() {
    // The recorder exists before the key is sent, so the box raised for the thrown exception lands
    // in texts.
    MessageBoxes boxes;
    TEdit edit;
    edit.OnKeyDown = [](QObject*, WORD& key, TShiftState) {
      if (key == VK_RETURN) throw std::runtime_error("Floating point overflow");
    };
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(boxes.texts, QStringList({"Floating point overflow"}));
    // Typing still works after the exception, and the Return added no text, so the field holds
    // exactly "12".
    QTest::keyClicks(&edit, "12");
    QCOMPARE(edit.text(), QString("12"));
  }

  void showMessageWaitsForOk() {
    MessageBoxes boxes;
    ShowMessage("Unknown name");
    QCOMPARE(boxes.texts, QStringList({"Unknown name"}));
  }

  // Every box is wide enough for the window manager to show its title, the
  // application's name, whatever its text; the text is not changed.
  void messageBoxShowsItsTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exception");
    // The one-letter text and the long title are the rows where a box sized by its text alone
    // would be narrower than its title.
    QTest::newRow("short text") << "vornbench" << "unexpected token" << false;
    QTest::newRow("one letter") << "vornbench" << "x" << false;
    QTest::newRow("title longer than the text") << "a title much longer than the text below it" << "x" << false;
    QTest::newRow("exception") << "vornbench" << "Floating point overflow" << true;
  }

  void messageBoxShowsItsTitle() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, exception);
    // The name is restored before any QCOMPARE, because a failing compare returns early and would
    // otherwise leave the changed title for later tests.
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(title);
    MessageBoxes boxes;
    if (exception)
      ShowException(std::runtime_error(text.toStdString()));
    else
      ShowMessage(text);
    QApplication::setApplicationName(name);
    QCOMPARE(boxes.texts, QStringList({text}));
    QCOMPARE(boxes.titles, QStringList({title}));
    // On failure the message shows the measured width and the needed width as "width < needed".
    QVERIFY2(boxes.widths[0] >= TitleWidthNeeded(title),
             qPrintable(QString("%1 < %2").arg(boxes.widths[0]).arg(TitleWidthNeeded(title))));
  }

  void linesClearAndAdd() {
    TRichEdit edit;
    edit.setPlainText("old\ntext");
    // Clear empties the document as well as Count. An added string holding a newline becomes two
    // lines, so three Adds of text give Count 3, with "fadd st(1)" at index 1.
    edit.Lines->Clear();
    QCOMPARE(edit.Lines->Count(), 0);
    QCOMPARE(edit.toPlainText(), QString());
    edit.Lines->Add("fld1");
    edit.Lines->Add("fadd st(1)\nret");
    QCOMPARE(edit.Lines->Count(), 3);
    QCOMPARE((*edit.Lines)[1], QString("fadd st(1)"));
    QCOMPARE(edit.toPlainText(), QString("fld1\nfadd st(1)\nret"));
  }

  void labelSizesItselfToItsCaption() {
    TLabel label;
    // The label starts at 7 by 14 pixels, narrower than the 22-character caption. Setting that
    // caption must widen it, and setting "^" must shrink it again.
    label.resize(7, 14);
    const QString caret = QString(21, '-') + '^';
    label.setText(caret);
    QVERIFY(label.width() >= QFontMetrics(label.font()).horizontalAdvance(caret));
    label.setText("^");
    QVERIFY(label.width() < QFontMetrics(label.font()).horizontalAdvance(caret));
  }

  // A double-click selects the word under the pointer before OnDblClick runs.
  void memoDoubleClickSelectsTheWordFirst() {
    TMemo memo;
    // The memo is shown and exposed before clicking, since cursorRect and the double-click need
    // laid-out, mapped text.
    memo.setReadOnly(true);
    memo.resize(120, 200);
    memo.Lines->Add("sin");
    memo.Lines->Add("sqrt");
    memo.Lines->Add("exp");
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QString selected;
    memo.OnDblClick = [&](QObject*) { selected = memo.SelText(); };
    // Block 1 holds "sqrt". One step right puts the point between 's' and 'q', inside the word.
    QTextCursor cursor(memo.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right);
    const QPoint inWord = memo.cursorRect(cursor).center();
    // Mouse events go to the viewport, whose coordinates cursorRect uses.
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, inWord);
    QCOMPARE(selected, QString("sqrt"));
  }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// meta-object for a QObject class defined in a .cpp file.
QTEST_MAIN(AdapterTest)
#include "adapter_test.moc"
