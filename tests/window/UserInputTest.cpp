// The two inputs that need no decoder: the port box takes no typing, and "System auto update"
// shows its state by its colour.

#include "FormFixture.h"
#include "PortComboBox.h"
#include "TestRegistry.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventList>

// Sends keys and mouse clicks to the port box and the check box of a complete form and checks what
// remains afterwards. For the port box they go to its inner line edit, the child that would take
// the typing, and the text, the index and in part the list and the decoder must stay as they were.
// Picking an entry with an arrow key is the counterpart: it has to work and create a decoder. The
// tests put text on the clipboard where a paste could otherwise go unnoticed.
class UserInputTest : public QObject {
    Q_OBJECT

private slots:
    void EditsOfThePortBoxChangeNothing_data() {
        QTest::addColumn<QTestEventList>("edits");
        QTestEventList letters;
        letters.addKeyClicks("COM3");
        QTest::newRow("letters") << letters;
        QTestEventList backspace;
        // The cursor has to stand at the end for Backspace to have something to remove: four of
        // them would turn "Not used" into "Not ".
        backspace.addKeyClick(Qt::Key_End);
        for (int i = 0; i < 4; ++i)
            backspace.addKeyClick(Qt::Key_Backspace);
        QTest::newRow("backspace") << backspace;
        QTestEventList erase;
        erase.addKeyClick(Qt::Key_Home);
        for (int i = 0; i < 4; ++i)
            erase.addKeyClick(Qt::Key_Delete);
        QTest::newRow("delete") << erase;
    }
    void EditsOfThePortBoxChangeNothing() {
        QFETCH(QTestEventList, edits);
        TFormFixture f;
        f.ShowActive();
        QApplication::clipboard()->setText("COM5");
        TPortComboBox *box = f.Form->cbPort;
        box->setFocus();
        // The activated signal reports a choice by the user even if the index stays the same, so
        // it catches what the index check would miss.
        QSignalSpy choices(box, &QComboBox::activated);

        edits.simulate(box->lineEdit());

        QCOMPARE(box->lineEdit()->text(), "Not used");
        QCOMPARE(box->currentIndex(), 0);
        // An editable combo box can add typed text as a new entry, so the number of entries is
        // checked too.
        QCOMPARE(box->count(), 12);
        QCOMPARE(choices.count(), 0);
        QVERIFY(f.Form->Dcf77() == nullptr);
    }

    // Editing shortcuts, with the control characters a keyboard sends with them, each after
    // selecting all.
    void ShortcutsOfThePortBoxChangeNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16";
        QTest::newRow("paste, old keys") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "";
        QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << "\x18";
        QTest::newRow("cut, old keys") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "";
        QTest::newRow("delete word") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "";
    }
    void ShortcutsOfThePortBoxChangeNothing() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        TFormFixture f;
        f.ShowActive();
        QApplication::clipboard()->setText("COM5");
        QLineEdit *field = f.Form->cbPort->lineEdit();
        field->setFocus();
        // With the whole text selected, a cut or delete that got through would empty the field and
        // a paste would leave "COM5".
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_A, "\x01", Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key(key), text,
                            Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->text(), "Not used");
        QCOMPARE(f.Form->cbPort->currentIndex(), 0);
    }

    void ContextMenuOffersNoEdits() {
        TFormFixture f;
        QApplication::clipboard()->setText("COM5");
        QLineEdit *field = f.Form->cbPort->lineEdit();
        // The selection and the clipboard text are what Cut, Delete and Paste need to be enabled
        // in an editable field, so finding them disabled means something.
        field->selectAll();
        // The caller owns the menu that Qt creates here.
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        const QStringList edits{"Undo", "Redo", "Cut", "Paste", "Delete"};
        for (const QAction *action : menu->actions()) {
            // Strips the mnemonic mark and the shortcut after the tab: "Cu&t", a tab and "Ctrl+X"
            // become "Cut".
            const QString name = action->text().remove('&').section('\t', 0, 0);
            QVERIFY2(!action->isEnabled() || !edits.contains(name), qPrintable(name));
        }
    }

    void ArrowKeysStillPickFromTheList() {
        TFormFixture f;
        f.ShowActive();
        f.Form->cbPort->setFocus();
        QTest::keyClick(f.Form->cbPort->lineEdit(), Qt::Key_Down);
        QCOMPARE(f.Form->cbPort->currentText(), "COM1");
        QVERIFY(f.Form->Dcf77() != nullptr);
    }

    void AutoUpdateBoxIsOrangeWhileCheckedAndHandsTheFocusOn() {
        TFormFixture f;
        f.ShowActive();
        QCheckBox *box = f.Form->cbUpdateSystem;
        // A point near the left edge at half height, where the indicator is drawn; by default
        // mouseClick would hit the middle of the widget.
        const QPoint onIndicator(6, box->height() / 2);
        // The box starts unchecked, so the first click checks it and the second clears it. The
        // focus must move on after both.
        for (bool checked : {true, false}) {
            QTest::mouseClick(box, Qt::LeftButton, {}, onIndicator);
            QCOMPARE(box->isChecked(), checked);
            QCOMPARE(box->palette().color(QPalette::Window),
                     checked ? QColor(255, 186, 117) : QColor(192, 192, 192));
            QCOMPARE(QApplication::focusWidget(), f.Form->GroupBox1());
        }
    }
};

REGISTER_TEST(UserInputTest);
#include "UserInputTest.moc"
