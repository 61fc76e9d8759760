// The score board, game-over, name-entry and about windows, driven as a
// player drives them. Modal windows are answered from a script that watches
// for the next modal window and acts on it.
#include "dialogs/Ab.h"
#include "dialogs/Gameend.h"
#include "dialogs/Getname.h"
#include "dialogs/Hs.h"
#include "platform/toolkit/resources.h"
#include "support/board.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"
#include "support/workdir.h"
#include "widgets/link.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "support/unprivileged.h"

#include <unistd.h>

namespace {

// Answers modal windows one after the other. Each step waits for a modal
// window with the given object name or title, other than the one the last
// step acted on, and runs its action on it. Actions that open or close a
// window do it through Press(), so that they return at once.
class ModalScript : public QObject {
public:
    using Action = std::function<void(QWidget*)>;
    // The poll timer runs in whatever event loop is turning, including the nested one that exec()
    // starts. That is how a script answers a window while the test itself is still blocked inside
    // exec().
    ModalScript()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(5);
    }
    // Steps are taken strictly in the order they are added, and the name is matched against both
    // the object name and the title. Returning the script itself lets a test chain its steps.
    ModalScript& Then(const QString& name, Action action)
    {
        m_steps.append({name, std::move(action)});
        return *this;
    }
    // A step counts as done once it has been started, so this says that every window came in its
    // turn and nothing timed out. A check that fails inside an action is recorded by QtTest, not
    // here.
    bool Finished() const { return m_next == m_steps.size() && m_errors.isEmpty(); }
    // The errors plus the number of steps taken, so that a failed run shows which window the
    // script was still waiting for.
    QString Report() const
    {
        return m_errors.join(u'\n') + QStringLiteral(" (steps done: %1 of %2)").arg(m_next).arg(m_steps.size());
    }

private:
    struct Step {
        QString name;
        Action action;
    };
    // Modal windows shown and not yet closed.
    static int OpenModals()
    {
        // Each widget that is both visible and modal adds one, since a true bool counts as 1.
        int n = 0;
        for (QWidget* t : QApplication::topLevelWidgets())
            n += t->isVisible() && t->isModal();
        return n;
    }
    // One tick of the script. With exec() called at level 0 and one modal window open, the loop
    // level is 1 and the limit is 0 + 1, so a step may run. If a second window has just been
    // hidden but its loop has not returned, the level is 2 against a limit of 1, and the tick does
    // nothing.
    void Poll()
    {
        // A window that has just closed leaves its event loop a moment later:
        // until then the window under it is not back in charge (its handler
        // has not gone on), and no step is taken.
        if (QThread::currentThread()->loopLevel() > m_baseLevel + OpenModals())
            return;
        // Only the topmost modal window is looked at; one beneath it becomes a candidate again
        // when the one above has closed.
        QWidget* w = QApplication::activeModalWidget();
        if (m_giveUp) {
            // After giving up, each tick closes whatever modal window is then on top, so nested
            // windows unwind one by one and the blocked exec() calls return.
            if (w)
                Dismiss(w); // unblock the test
            return;
        }
        // Two steps in a row can't act on the same window object: a step naming the window just
        // handled waits until another window has been handled in between, as in "Leader", "Error",
        // "Leader".
        if (m_next < m_steps.size() && w && w != m_last.data()
            && (w->objectName() == m_steps[m_next].name || w->windowTitle() == m_steps[m_next].name)) {
            // Remembered before the action runs, so the same window isn't handed to the next step
            // on the following tick.
            m_last = w;
            m_idle = 0;
            // The index moves on before the action runs, so the script stands at the next step
            // whatever the action does, even if one of its checks fails and it returns early.
            const Step step = m_steps[m_next++];
            step.action(w);
            return;
        }
        // A modal window that no step takes for ten seconds or more: a step
        // failed or a window came that should not have. Close everything.
        if (w && ++m_idle > 2000) {
            // Names both the step that was due and the window actually open, by object name and
            // title, since either could have been the mismatch.
            m_errors << QStringLiteral("waited in vain for \"%1\"; the open window is \"%2\"")
                            .arg(m_next < m_steps.size() ? m_steps[m_next].name : QStringLiteral("(no more steps)"),
                                w->objectName() + '/' + w->windowTitle());
            m_giveUp = true;
        }
    }
    // Filled by Then() and never shortened; m_next is the index of the step that is due, and
    // equals the size when all are taken.
    QList<Step> m_steps;
    qsizetype m_next = 0;
    // The loop depth where the script was made. Poll() measures nesting from here, so a script has
    // to be created at the same depth as the exec() or handler call it is to answer.
    int m_baseLevel = QThread::currentThread()->loopLevel();
    // A guarded pointer: it becomes null when the window is destroyed, so a new window that
    // happens to get the same address isn't taken for the one already handled.
    QPointer<QWidget> m_last;
    QStringList m_errors;
    // Ticks with a modal window open that no step took, counted since the last step. At 5 ms a
    // tick, 2000 of them make the ten seconds.
    int m_idle = 0;
    bool m_giveUp = false;
    QTimer m_timer;
};

// Clicks a button once the current step has returned.
void Press(QAbstractButton* b)
{
    // A failed check leaves only this helper, not the test. The failure is recorded, nothing is
    // clicked, and the script later gives up because the window it waits for doesn't come.
    QVERIFY(b);
    // A click that opens a modal window doesn't return until that window is closed, and closing it
    // is the job of a later step. Clicking directly would keep the current step from ending. The
    // button is the timer's context, so the click is dropped if the button is destroyed first.
    QTimer::singleShot(0, b, [b] { b->click(); });
}

// The key goes where the player's keyboard goes: the focused control, or
// the window itself when nothing in it has the focus.
void Key(QWidget* window, Qt::Key key)
{
    // Unlike Press(), the key is delivered before this returns. It suits keys that close a window
    // or do nothing; one that opens a modal window has to be deferred by the caller.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QTest::keyClick(target, key);
}

// An unreadable or missing file gives a marker instead of an empty array, so it can't pass for a
// file of zero bytes, which several tests expect after a reset.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole file. The QFile is closed, and with that flushed, when the function returns,
// so the program under test sees all the bytes.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The bytes one row takes in the file. Expected contents are built with the program's own
// formatter, so most tests check which rows are there and in what order; the leading digits and
// the check code are spelled out in zeroScoreCanBeEntered and longNameIsShownCutAndKeptWhole.
QByteArray Line(const QString& score, const QString& name) { return hs::ScoreLine(score, name) + "\r\n"; }

// The board's rows from top to bottom as "score|name|rank", for example "1500|Ann|1st", so that
// one comparison covers order, text and rank.
QStringList Shown(const Tscores& board)
{
    QStringList out;
    for (const TScoreRow& r : ShownRows(board))
        out << r.Score + '|' + r.Name + '|' + r.Rank;
    return out;
}

// Checks the box that says a reset did not happen (the board could not be
// read): plain text, the file by its full path, and why; then answers it.
void AnswerResetRefused(QWidget* w, const QString& path, const QString& why)
{
    // The cast gives null for anything but a message box, and the check then stops before the box
    // is used.
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY2(box->text().startsWith(QStringLiteral("The score board could not be reset.")), qPrintable(box->text()));
    QVERIFY2(box->text().contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(box->text()));
    QVERIFY2(box->text().contains(why), qPrintable(box->text()));
    Press(box->button(QMessageBox::Ok));
}

// A title bar with nothing to press.
bool TitleWithoutButtons(const QWidget* w)
{
    const Qt::WindowFlags f = w->windowFlags();
    // Qt::Dialog includes the bit of Qt::Window, so a plain bit test would be true for any
    // top-level window; the comparison demands all its bits. With CustomizeWindowHint the title
    // bar has only what is asked for, here the title, and none of the button hints may be set.
    return (f & Qt::Dialog) == Qt::Dialog && (f & Qt::CustomizeWindowHint) && (f & Qt::WindowTitleHint)
        && !(f
            & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                | Qt::WindowContextHelpButtonHint));
}

// A close request as the window manager's (WM_DELETE_WINDOW, Alt+F4) reaches
// the program: a spontaneous close event on the native window.
void RequestClose(QWidget* w)
{
    // The native window exists only once the widget has been shown or otherwise created, so this
    // can't be used on a dialog that was merely constructed.
    QVERIFY(w->windowHandle());
    QCloseEvent request;
    QCoreApplication::sendEvent(w->windowHandle(), &request);
}

// The ways a window is asked to close that its own buttons are not.
enum class CloseWay { Request, CloseCall };

// Runs the chosen way at once. Both ways end in the widget's close handling, but only Request
// comes in through the native window.
void AskToClose(QWidget* w, CloseWay way)
{
    if (way == CloseWay::Request)
        RequestClose(w);
    else
        w->close();
}

// Hidden windows count too, so a result of 0 means that the window has been destroyed and not just
// closed.
int TopLevelsNamed(const QString& name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->objectName() == name;
    return n;
}

} // namespace

// Most tests follow one pattern: write a score file, build a window, queue the steps in a
// ModalScript, then call exec() or the handler that opens the window. That call blocks while the
// script acts, and returns when the last window has closed. Afterwards the test checks that the
// script finished and compares the file's bytes.
class TestDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<TempWorkingDir> m_dir; // each test in a fresh working folder
    // A relative name, so reading and writing it goes to the folder init() has just set up, the
    // same one the windows under test use.
    const QString file = ScoreFileName;

private slots:
    // QtTest calls this before each test function and again before each data row, so no score file
    // carries over from one row to the next.
    void init()
    {
        m_dir = std::make_unique<TempWorkingDir>();
        QVERIFY(m_dir->IsValid());
    }
    // Runs after a failed test as well. A modal window still open here would block or confuse the
    // tests that follow, so it counts as a failure of this one.
    void cleanup()
    {
        m_dir.reset();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // --- game over --------------------------------------------------------------------------
    void gameOverOffersNothingForTwoSeconds()
    {
        TEndOfGame over;
        QCOMPARE(over.objectName(), QStringLiteral("EndOfGame"));
        QCOMPARE(over.windowTitle(), QStringLiteral("Game Over!"));
        QVERIFY(TitleWithoutButtons(&over));
        QCOMPARE(over.size(), QSize(412, 289));
        // Equal minimum and maximum sizes mean that the player can't resize the window.
        QCOMPARE(over.minimumSize(), over.maximumSize());
        QCOMPARE(over.palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(over.Label1->text(), QStringLiteral("Game Over!"));
        QCOMPARE(over.Label1->font().family(), QStringLiteral("Comic Sans MS"));
        QCOMPARE(over.Label1->font().pixelSize(), 48);
        QCOMPARE(over.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 255));
        QCOMPARE(over.Text->geometry(), QRect(8, 64, 397, 149));
        QVERIFY(over.Text->wordWrap());
        QCOMPARE(over.Text->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QCOMPARE(over.ImBG->geometry(), QRect(0, 61, 412, 215));
        QVERIFY(over.ImBG->Stretch);
        // The backdrop lies beneath every label.
        const QObjectList kids = over.children();
        // Qt keeps sibling widgets in stacking order with the lowest first, so a smaller index
        // means further back. If the backdrop came later in the list it would cover the text.
        for (QWidget* label : {static_cast<QWidget*>(over.Label1), static_cast<QWidget*>(over.Text),
                 static_cast<QWidget*>(over.Label3), static_cast<QWidget*>(over.Label4)})
            QVERIFY(kids.indexOf(over.ImBG) < kids.indexOf(label));
        QCOMPARE(over.Button1->text(), QStringLiteral("Add to Local High Score Board..."));
        QCOMPARE(over.Button2->text(), QStringLiteral("&OK"));
        QVERIFY(over.Button2->isDefault());

        // The timer is already on before the window has been shown. The test calls its handler
        // directly instead of waiting the two seconds.
        QVERIFY(over.Timer1->Enabled());
        QCOMPARE(over.Timer1->Interval(), 2000);
        for (QPushButton* b : {over.Button1, over.Button2}) {
            // The window itself isn't on screen in this test, so isVisible() would be false for
            // every child. isHidden() tells whether the button itself is hidden.
            QVERIFY(b->isHidden());
            QVERIFY(!b->isEnabled());
        }
        over.Timer1Timer();
        QVERIFY(!over.Timer1->Enabled()); // for good
        for (QPushButton* b : {over.Button1, over.Button2}) {
            QVERIFY(!b->isHidden());
            QVERIFY(b->isEnabled());
        }
    }

    void gameOverEnterWorksOnlyAfterTwoSeconds()
    {
        TEndOfGame over;
        ModalScript script;
        script.Then("EndOfGame", [](QWidget* w) {
            auto* d = static_cast<TEndOfGame*>(w);
            // No button is offered yet, so neither Enter nor Escape may end the dialog.
            Key(d, Qt::Key_Return);
            Key(d, Qt::Key_Escape);
            QCoreApplication::processEvents();
            QVERIFY(d->isVisible());
            // Stands for the two seconds passing. Escape is still refused afterwards; only Enter,
            // by way of the default button, closes the window.
            d->Timer1Timer();
            Key(d, Qt::Key_Escape);
            QVERIFY(d->isVisible());
            Key(d, Qt::Key_Return); // "&OK"
        });
        QCOMPARE(over.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // Enter must have reached "&OK". Had it pressed the add button, a name window would have
        // been made.
        QCOMPARE(TopLevelsNamed("Leader"), 0); // not the add button
    }

    void cancelThenNameEntersTheScoreOnce()
    {
        // The new score of 1234 belongs between these two rows, so its place on the board differs
        // from its place at the end of the file.
        WriteAll(file, Line("5000", "Best") + Line("10", "Worst"));
        TEndOfGame over;
        over.FinalScore = 1234;
        ModalScript script;
        script
            .Then("EndOfGame",
                [](QWidget* w) {
                    auto* d = static_cast<TEndOfGame*>(w);
                    d->Timer1Timer();
                    Press(d->Button1);
                })
            .Then("Leader", [](QWidget* w) { Press(static_cast<TLeader*>(w)->Button2); })
            .Then("EndOfGame",
                [](QWidget* w) {
                    // The script comes back to the same game-over window here, which it may do
                    // because the name window was handled in between.
                    auto* d = static_cast<TEndOfGame*>(w);
                    QVERIFY(d->Button1->isEnabled()); // the player may try again
                    Press(d->Button1);
                })
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    // The blanks around the name are typed on purpose: they must come through to
                    // the board and the file untrimmed.
                    QTest::keyClicks(l->Name, QStringLiteral(" Ann "));
                    Press(l->Button1);
                })
            .Then("scores",
                [&](QWidget* w) {
                    auto* board = static_cast<Tscores*>(w);
                    QCOMPARE(Shown(*board), (QStringList{"5000|Best|1st", "1234| Ann |2nd", "10|Worst|3rd"}));
                    // The add button is already off while the board is open, so the same score
                    // can't be entered a second time.
                    QVERIFY(!over.Button1->isEnabled());
                    // Already in the file, as its last line.
                    QCOMPARE(ReadAll(file), Line("5000", "Best") + Line("10", "Worst") + Line("1234", " Ann "));
                    Press(board->Button1);
                })
            .Then("EndOfGame", [](QWidget* w) {
                auto* d = static_cast<TEndOfGame*>(w);
                QVERIFY(!d->Button1->isEnabled());
                QVERIFY(d->Button1->isVisible());
                Press(d->Button2);
            });
        QCOMPARE(over.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // Closing the board writes its rows in the order shown. The file went from 5000, 10, 1234,
        // with the new line appended, to 5000, 1234, 10.
        QCOMPARE(ReadAll(file), Line("5000", "Best") + Line("1234", " Ann ") + Line("10", "Worst"));
        QCOMPARE(TopLevelsNamed("Leader") + TopLevelsNamed("scores"), 0);
    }

    void zeroScoreCanBeEntered()
    {
        TEndOfGame over;
        over.FinalScore = 0;
        // Brings the buttons out without waiting. The game-over window is never shown here, so the
        // script has only the name window and the board to answer.
        over.Timer1Timer();
        ModalScript script;
        script
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    QTest::keyClick(l->Name, Qt::Key_Space); // one blank is a name
                    Key(l, Qt::Key_Return);
                })
            .Then("scores", [](QWidget* w) {
                QCOMPARE(Shown(*static_cast<Tscores*>(w)), QStringList{"0| |1st"});
                Key(w, Qt::Key_Return);
            });
        // The handler is called directly and returns only when both windows have been answered, so
        // the file can be checked straight after it.
        over.Button1Click();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QCOMPARE(ReadAll(file), Line("0", " "));
        // A score is stored as sixteen digits padded with zeros, so a score of 0 is sixteen zeros
        // and not an empty field.
        QCOMPARE(ReadAll(file).left(16), QByteArray(16, '0'));
    }

    // --- name entry ---------------------------------------------------------------------------
    void nameWindowTakesOneLineOf200Characters()
    {
        TLeader leader;
        QCOMPARE(leader.objectName(), QStringLiteral("Leader"));
        QCOMPARE(leader.windowTitle(), QStringLiteral("Local HighScore Board"));
        QVERIFY(TitleWithoutButtons(&leader));
        QCOMPARE(leader.size(), QSize(427, 61));
        QCOMPARE(leader.Name->objectName(), QStringLiteral("Name"));
        QCOMPARE(leader.Name->geometry(), QRect(128, 6, 293, 21));
        QVERIFY(leader.Button1->isDefault());
        QVERIFY(leader.Name->text().isEmpty());

        // 205 letters are typed and the last five are refused; the text stays at 200.
        QTest::keyClicks(leader.Name, QString(205, QChar(u'x')));
        QCOMPARE(leader.Name->text(), QString(200, QChar(u'x')));

        // Set from code, typed or pasted, the text goes through the same filter. The CR, the LF
        // and the null character vanish and the rest closes up, with no blank put in their place.
        leader.Name->setText(QStringLiteral("Line\r\nbreak") + QChar(u'\0') + QStringLiteral("s"));
        QCOMPARE(leader.Name->text(), QStringLiteral("Linebreaks"));
        leader.Name->clear();
        leader.Name->insert(QStringLiteral("pasted\nname"));
        QCOMPARE(leader.Name->text(), QStringLiteral("pastedname"));
        // Nor any other control character, nor a line or paragraph separator.
        leader.Name->clear();
        // Only the escape character itself is dropped; the "[31m" after it is ordinary text and
        // stays.
        leader.Name->insert(QStringLiteral("a\tb\x1b[31mc\x7f\u0085d\u2028e\u2029f\x07"));
        QCOMPARE(leader.Name->text(), QStringLiteral("ab[31mcdef"));
    }

    void nameIsCutOnAWholeCharacter_data()
    {
        // What the box holds, where the cursor stands, what is typed or
        // pasted there, and what the box holds then (at most 200 characters
        // as the player sees them: an emoji, a flag, a letter with its
        // accent each count one).
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("kept");
        const auto a = [](int n) { return QString(n, QChar(u'a')); };
        // One character to the player but two UTF-16 units, which is what QString::size() counts.
        // The rows below would fail if the limit were taken in units.
        const QString grin = QStringLiteral(u"\U0001F600");
        // Three emoji of two units each and two joiners of one unit: 2 + 1 + 2 + 1 + 2 = 8.
        const QString family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units
        const QString flag = QStringLiteral(u"\U0001F1E9\U0001F1EA");                         // 4 units
        QTest::newRow("room for all") << "Ann" << 3 << "ie"
                                      << "Annie";
        QTest::newRow("full: a letter is refused") << a(200) << 200 << "y" << a(200);
        // A full box refuses the new letter wherever the cursor stands; it doesn't push the last
        // one out to make room.
        QTest::newRow("full, typed in the middle") << a(200) << 7 << "y" << a(200);
        QTest::newRow("an emoji is the 200th character") << a(199) << 199 << grin << a(199) + grin;
        QTest::newRow("full: an emoji is refused") << a(200) << 200 << grin << a(200);
        // 198 letters leave room for two characters, so the first two emoji go in and the third is
        // dropped.
        QTest::newRow("emoji pasted: the whole ones that fit")
            << a(198) << 198 << grin + grin + grin << a(198) + grin + grin;
        QTest::newRow("full: an emoji in the middle is refused") << a(200) << 5 << grin << a(200);
        QTest::newRow("a letter with its accent is one character")
            << a(199) << 199 << QStringLiteral(u"e\u0301") << a(199) + QStringLiteral(u"e\u0301");
        // There is room for one character. The first letter is kept together with its accent, and
        // the second pair is dropped whole.
        QTest::newRow("accented letters: the whole ones that fit")
            << a(199) << 199 << QStringLiteral(u"e\u0301o\u0308") << a(199) + QStringLiteral(u"e\u0301");
        QTest::newRow("a joined emoji is one character") << a(199) << 199 << family << a(199) + family;
        QTest::newRow("full: a joined emoji is refused whole") << a(200) << 200 << family << a(200);
        QTest::newRow("a flag is one character") << a(199) << 199 << flag << a(199) + flag;
        // 200 flags of four units each are 800 units, and all of them are kept, because the limit
        // is in characters.
        QTest::newRow("200 flags") << "" << 0 << QString(flag).repeated(205) << QString(flag).repeated(200);
        QTest::newRow("a long paste into an empty box")
            << "" << 0 << QString(grin).repeated(210) << QString(grin).repeated(200);
    }
    void nameIsCutOnAWholeCharacter()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, inserted);
        QFETCH(QString, kept);
        // Starts at an impossible position, so the check below fails if FitName() leaves it unset.
        qsizetype end = -1;
        // The text as it would be with everything let in. FitName() gets it together with the old
        // text, so it can tell the inserted part from what was there and cut only the former.
        const QString after = before.left(cursor) + inserted + before.mid(cursor);
        QCOMPARE(FitName(before, after, MaxNameLength, &end), kept);
        // The cursor ends up behind what was let in. With 198 letters and two of three emoji kept,
        // that is 198 + (202 - 198) = 202; when all is refused the sizes are equal and the cursor
        // stays where it was.
        QCOMPARE(end, cursor + (kept.size() - before.size()));

        // In the name box, typed or pasted.
        TLeader leader;
        leader.Name->setText(before);
        leader.Name->setCursorPosition(cursor);
        // insert() works at the cursor as a paste does, so the cursor has to be set after
        // setText(), which moves it to the end.
        leader.Name->insert(inserted);
        QCOMPARE(leader.Name->text(), kept);
        QCOMPARE(leader.Name->cursorPosition(), int(end));
        // Half a surrogate pair can't be written as UTF-8 and would come back as a replacement
        // character, so a cut through an emoji shows up as a difference.
        QCOMPARE(QString::fromUtf8(kept.toUtf8()), kept); // nothing half a character
    }

    void nameOfInvisibleCharactersIsEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("empty");
        // True means that the name window turns the name down. The rows divide characters that
        // leave nothing on the line from blanks, which take up room and count as a name.
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("zero-width space") << QStringLiteral(u"\u200B") << true;
        QTest::newRow("direction marks and isolates")
            << QStringLiteral(u"\u200E\u200F\u202E\u2066\u2069\u061C") << true;
        QTest::newRow("byte-order mark") << QStringLiteral(u"\uFEFF") << true;
        QTest::newRow("joiners, soft hyphen, variation selector")
            << QStringLiteral(u"\u200C\u200D\u2060\u00AD\uFE0F\u034F") << true;
        // These lie outside the 16-bit range and take two units each, so the test for invisible
        // characters has to work on whole code points and not on single units.
        QTest::newRow("tags, beyond the basic plane") << QStringLiteral(u"\U000E0041\U000E007F") << true;
        QTest::newRow("one blank") << " " << false;
        QTest::newRow("blanks of other widths") << QStringLiteral(u"\u00A0\u2003\u3000") << false;
        // One visible character is enough, wherever it stands among the invisible ones.
        QTest::newRow("a letter among invisible ones") << QStringLiteral(u"\u200B\u200Eb\uFEFF") << false;
        QTest::newRow("an emoji") << QStringLiteral(u"\U0001F600") << false;
        QTest::newRow("an accent alone") << QStringLiteral(u"\u0301") << false;
    }
    void nameOfInvisibleCharactersIsEmpty()
    {
        QFETCH(QString, name);
        QFETCH(bool, empty);
        QCOMPARE(NameIsEmpty(name), empty);
    }

    void emptyNameGivesTheErrorAndTheWindowStays()
    {
        TLeader leader;
        // Some text is needed beforehand so that the selection made on showing can be seen.
        leader.Name->setText(QStringLiteral("x"));
        ModalScript script;
        script
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    QVERIFY(QTest::qWaitForWindowActive(l));
                    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(l->Name));
                    QCOMPARE(l->Name->selectedText(), QStringLiteral("x")); // all selected on showing
                    // The whole text is selected, so one Backspace empties the box.
                    QTest::keyClick(l->Name, Qt::Key_Backspace);
                    // Enter on an empty name opens the error box, which blocks until it is
                    // answered. The key is deferred so that this step can return and the next one
                    // can answer the box.
                    QTimer::singleShot(0, l->Name, [l] { QTest::keyClick(l->Name, Qt::Key_Return); });
                })
            .Then("Error",
                [](QWidget* w) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    QVERIFY(box);
                    QCOMPARE(box->text(),
                        QStringLiteral("You must enter a name to be added to the high score table..."));
                    QCOMPARE(box->textFormat(), Qt::PlainText);
                    QCOMPARE(box->icon(), QMessageBox::Warning);
                    // The box only informs. With OK as its sole button, the player is led back to
                    // the name window.
                    QCOMPARE(box->buttons().size(), 1);
                    Press(box->button(QMessageBox::Ok));
                })
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    QVERIFY(l->isVisible());
                    Press(l->Button1); // still empty: the same again
                })
            .Then("Error", [](QWidget* w) { Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); })
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    // Nothing but a zero-width space and direction marks.
                    l->Name->insert(QStringLiteral(u"\u200B\u200E\u200F"));
                    // The box does let these characters in, unlike control characters; it is the
                    // check on OK that finds the name empty.
                    QCOMPARE(l->Name->text().size(), 3);
                    Press(l->Button1);
                })
            .Then("Error",
                [](QWidget* w) {
                    QCOMPARE(static_cast<QMessageBox*>(w)->text(),
                        QStringLiteral("You must enter a name to be added to the high score table..."));
                    Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok));
                })
            .Then("Leader", [](QWidget* w) {
                auto* l = static_cast<TLeader*>(w);
                l->Name->clear();
                QTest::keyClicks(l->Name, QStringLiteral("Eve"));
                Press(l->Button1);
            });
        // exec() returns only after the fourth press of OK, the first one with a visible name. The
        // three refusals before it left the dialog running.
        QCOMPARE(leader.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QCOMPARE(leader.Name->text(), QStringLiteral("Eve"));
    }

    void cancelIsNotEscape()
    {
        TLeader leader;
        ModalScript script;
        script.Then("Leader", [](QWidget* w) {
            auto* l = static_cast<TLeader*>(w);
            QTest::keyClicks(l->Name, QStringLiteral("Ann"));
            // Escape must not act as a hidden cancel, or a stray key would throw away the typed
            // name.
            Key(l, Qt::Key_Escape);
            QVERIFY(l->isVisible());
            Press(l->Button2);
        });
        // The cancel button has a result code of its own, checked exactly here and not merely as
        // something other than accepted.
        QCOMPARE(leader.exec(), TLeader::ModalResultCancel);
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
    }

    // --- score board ----------------------------------------------------------------------------
    void scoreBoardReadsTheFileOnCreationAndOnShowing()
    {
        // Written lowest score first, so the order on the board shows that it sorts by score and
        // doesn't just follow the file.
        WriteAll(file, Line("320", "Bob") + Line("1500", "Ann"));
        Tscores board;
        QCOMPARE(board.objectName(), QStringLiteral("scores"));
        QCOMPARE(board.windowTitle(), QStringLiteral("Local Highscore Table..."));
        const Qt::WindowFlags f = board.windowFlags();
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!(f & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(board.size(), QSize(535, 375));
        QCOMPARE(board.Results->objectName(), QStringLiteral("Results"));
        QCOMPARE(board.Results->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Score"));
        QCOMPARE(board.Results->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(board.Results->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Rank"));
        QCOMPARE(board.Results->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(board.Results->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(board.Results->selectionMode(), QAbstractItemView::SingleSelection);
        // The ranks fit only the order by score, so clicking a column header must not sort the
        // table another way.
        QVERIFY(!board.Results->header()->sectionsClickable());
        QVERIFY(board.Button1->isDefault());
        QCOMPARE(board.Button1->text(), QStringLiteral("&Ok"));
        QCOMPARE(board.Button2->text(), QStringLiteral("&Reset Score-board"));
        QCOMPARE(Shown(board), (QStringList{"1500|Ann|1st", "320|Bob|2nd"}));

        // The file changes after the board was built. The script's first check can pass only if
        // showing the board reads the file afresh.
        WriteAll(file, Line("45", "Cid"));
        ModalScript script;
        script.Then("scores", [](QWidget* w) {
            auto* b = static_cast<Tscores*>(w);
            QCOMPARE(Shown(*b), QStringList{"45|Cid|1st"}); // read again on showing
            QVERIFY(QTest::qWaitForWindowActive(b));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b->Results));
            QHeaderView* h = b->Results->header();
            QCOMPARE(h->sectionSize(1), 350);
            QCOMPARE(h->sectionSize(2), 60);
            // The name and rank columns have fixed widths, and the score column takes what is left
            // of the viewport, its width less 410, so there is no gap and no need to scroll
            // sideways.
            QCOMPARE(h->sectionSize(0) + 350 + 60, b->Results->viewport()->width());
            Key(b, Qt::Key_Escape);
            QVERIFY(b->isVisible());
            // The focus is in the list and not on the button, so this also checks that the list
            // passes Enter on to the default button.
            Key(b, Qt::Key_Return); // "&Ok", from the list view
        });
        QCOMPARE(board.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
    }

    void reset_data()
    {
        QTest::addColumn<bool>("answerOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void reset()
    {
        QFETCH(bool, answerOk);
        // Out of order on purpose. After a cancelled reset the saved file comes out sorted, which
        // tells a rewritten file from one left alone.
        const QByteArray old = Line("320", "Bob") + Line("1500", "Ann");
        WriteAll(file, old);
        Tscores board;
        ModalScript script;
        script.Then("scores", [](QWidget* w) { Press(static_cast<Tscores*>(w)->Button2); })
            .Then("Really delete score board?",
                [answerOk](QWidget* w) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    QVERIFY(box);
                    QCOMPARE(box->text(), QStringLiteral("Remove all entires from score board? really?"));
                    QCOMPARE(box->textFormat(), Qt::PlainText);
                    QCOMPARE(box->icon(), QMessageBox::Question);
                    QCOMPARE(box->buttons().size(), 2);
                    Press(box->button(answerOk ? QMessageBox::Ok : QMessageBox::Cancel));
                })
            .Then("scores", [&](QWidget* w) {
                auto* b = static_cast<Tscores*>(w);
                // A confirmed reset empties the table at once, while the file keeps both rows
                // until the board closes.
                QCOMPARE(RowCount(*b), answerOk ? 0 : 2);
                QCOMPARE(ReadAll(file), old); // the file waits for the closing
                Press(b->Button1);
            });
        board.exec();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // After OK the file is empty; after Cancel it holds both rows, now with 1500 ahead of 320.
        QCOMPARE(ReadAll(file), answerOk ? QByteArray() : Line("1500", "Ann") + Line("320", "Bob"));
        QVERIFY(QFileInfo(file).isFile());
        // A second board reads the file from scratch and so confirms that the reset, or its
        // refusal, lasts beyond the first window.
        Tscores next;
        QCOMPARE(RowCount(next), answerOk ? 0 : 2);
    }

    void resetOfAnEmptyBoardStillAsks()
    {
        Tscores board;
        ModalScript script;
        script.Then("scores", [](QWidget* w) { Press(static_cast<Tscores*>(w)->Button2); })
            .Then("Really delete score board?",
                [](QWidget* w) { Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); })
            .Then("scores", [](QWidget* w) { w->close(); });
        board.exec();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // QFileInfo gives a size of 0 for a missing file too, so the check that follows is needed
        // to know that one was created.
        QCOMPARE(QFileInfo(file).size(), 0); // no file before: now one of zero bytes
        QVERIFY(QFileInfo(file).isFile());
    }

    void everyWayOfClosingSaves_data()
    {
        // Every way ends as "&Ok" does: modal result OK, the shown rows saved.
        QTest::addColumn<QString>("how");
        QTest::newRow("Ok button") << "button";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("title bar") << "close";
        QTest::newRow("window manager") << "request";
    }
    void everyWayOfClosingSaves()
    {
        QFETCH(QString, how);
        // The board sorts these as 1500, 320, 45. The step then removes row 2, counted from zero,
        // which is Cid, so the file on disk and the rows on the board differ before the window
        // closes.
        WriteAll(file, Line("320", "Bob") + Line("1500", "Ann") + Line("45", "Cid"));
        Tscores board;
        ModalScript script;
        script.Then("scores", [how](QWidget* w) {
            auto* b = static_cast<Tscores*>(w);
            // What the board shows now is what closing writes.
            QVERIFY(b->Results->model()->removeRow(2));
            if (how == "button")
                Press(b->Button1);
            else if (how == "enter")
                Key(b, Qt::Key_Return);
            else if (how == "close")
                QTimer::singleShot(0, b, [b] { b->close(); }); // the title bar's close button
            else
                QTimer::singleShot(0, b, [b] { RequestClose(b); });
        });
        QCOMPARE(board.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // Cid must be gone and the rest sorted. If closing had skipped the save, the three
        // original lines would still be there.
        QCOMPARE(ReadAll(file), Line("1500", "Ann") + Line("320", "Bob"));
    }

    void closeRequestAfterResetEmptiesTheFile()
    {
        const QByteArray before = Line("320", "Bob") + Line("1500", "Ann");
        WriteAll(file, before);
        Tscores board;
        ModalScript script;
        script.Then("scores", [](QWidget* w) { Press(static_cast<Tscores*>(w)->Button2); })
            .Then("Really delete score board?",
                [](QWidget* w) { Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); })
            .Then("scores", [this, before](QWidget* w) {
                // Shows that it is the close request that empties the file and not the confirmed
                // reset before it.
                QCOMPARE(ReadAll(file), before); // not yet written
                RequestClose(w);
            });
        QCOMPARE(board.exec(), int(QDialog::Accepted));
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    // The windows with no close in their title bar refuse the window
    // manager's close, and a plain close() too; their own ways out still work.
    void closeWithoutCloseButtonIsRefused_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("way");
        // Four window states times two ways of closing make eight rows, each named after both,
        // such as "about, close()".
        const std::pair<const char*, CloseWay> ways[] = {{"window manager", CloseWay::Request},
            {"close()", CloseWay::CloseCall}};
        for (const char* window : {"about", "game over, no buttons yet", "game over, buttons shown", "name entry"})
            for (const auto& [how, way] : ways)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, how))) << window << int(way);
    }
    void closeWithoutCloseButtonIsRefused()
    {
        QFETCH(QString, window);
        QFETCH(int, way);
        std::unique_ptr<QDialog> dialog;
        // A plain pointer to a button inside the dialog. Moving the unique_ptr below doesn't move
        // the window itself, so it stays valid as long as the dialog lives.
        QAbstractButton* wayOut = nullptr;
        if (window == "about") {
            auto about = std::make_unique<TAbout>();
            wayOut = about->Button1;
            dialog = std::move(about);
        } else if (window.startsWith("game over")) {
            auto over = std::make_unique<TEndOfGame>();
            wayOut = over->Button2;
            // Only the row whose name ends in "shown" brings the buttons out here; the other
            // game-over row does it further down, after its first refusals.
            if (window.endsWith("shown"))
                over->Timer1Timer();
            dialog = std::move(over);
        } else {
            auto leader = std::make_unique<TLeader>();
            // A name has to be there, or OK would open the error box and block, and no script is
            // running here to answer it.
            leader->Name->setText(QStringLiteral("Ann"));
            wayOut = leader->Button1;
            dialog = std::move(leader);
        }
        QVERIFY(TitleWithoutButtons(dialog.get()));
        // No dialog result used here is -1, so the value staying put shows that finished() hasn't
        // been emitted.
        int result = -1;
        QObject::connect(dialog.get(), &QDialog::finished, [&result](int r) { result = r; });
        // Shown without exec(), so there is no nested loop, and the test can ask for the close and
        // look at the outcome in a straight line.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        AskToClose(dialog.get(), CloseWay(way));
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(result, -1);
        // Picks the row where the game-over window has no buttons yet; the other windows go
        // straight to their way out below.
        if (auto* over = qobject_cast<TEndOfGame*>(dialog.get()); over && !over->Button2->isVisible()) {
            // Nothing to press yet: Enter does nothing either, until the buttons appear.
            Key(over, Qt::Key_Return);
            QVERIFY(over->isVisible());
            // The close stays refused once the buttons are there, and only then does Enter,
            // through "&OK", end the dialog.
            over->Timer1Timer();
            AskToClose(over, CloseWay(way));
            QVERIFY(over->isVisible());
            Key(over, Qt::Key_Return);
        } else {
            wayOut->click();
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(result, int(QDialog::Accepted));
    }

    void largeFileIsReportedAndKept()
    {
        // A row, then blanks past the largest file the board reads (a file
        // with a hole: no time spent writing them).
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Line("900", "Old"));
            // One byte over the limit, the smallest size that must be refused. The block then ends
            // and closes the file before a board opens it.
            QVERIFY(f.resize(MaxFileBytes + 1));
        }
        const QByteArray head = Line("900", "Old");
        // The messages give the file by its full path, while the test works with the relative
        // name.
        const QString path = QDir(m_dir->Path()).filePath(file);
        ModalScript script;
        script
            .Then(QGuiApplication::applicationDisplayName(),
                [path](QWidget* w) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    QVERIFY(box);
                    // This step found the box by its title, the program's display name, because
                    // the script accepts either; the object name is checked here.
                    QCOMPARE(box->objectName(), QStringLiteral("ReadFailed"));
                    QVERIFY2(box->text().contains(QStringLiteral("larger than 256 MB")), qPrintable(box->text()));
                    QVERIFY2(box->text().contains(QStringLiteral("left as it is")), qPrintable(box->text()));
                    QVERIFY2(box->text().contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(box->text()));
                    Press(box->button(QMessageBox::Ok));
                })
            .Then("scores",
                [](QWidget* w) {
                    auto* b = static_cast<Tscores*>(w);
                    QCOMPARE(RowCount(*b), 0);
                    Press(b->Button2); // a reset, then "&Ok": still nothing written
                })
            .Then("Really delete score board?",
                [](QWidget* w) { Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); })
            .Then("ResetFailed",
                [path](QWidget* w) { AnswerResetRefused(w, path, QStringLiteral("larger than 256 MB")); })
            .Then("scores", [](QWidget* w) { Press(static_cast<Tscores*>(w)->Button1); });
        {
            // The board lives in a block of its own, so the file is examined only after the board
            // has closed and been destroyed.
            Tscores board;
            QCOMPARE(RowCount(board), 0);
            board.exec();
        }
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QCOMPARE(QFileInfo(file).size(), MaxFileBytes + 1);
        // Size and first line are enough to show that the file was left alone, without reading all
        // of it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(head.size()), head);
    }

    void rowsGoneFromTheFileAreGoneFromTheBoard_data()
    {
        QTest::addColumn<bool>("deleted"); // the file was deleted, or another copy reset the board
        QTest::newRow("another copy's reset: an empty file") << false;
        QTest::newRow("the file deleted") << true;
    }
    void rowsGoneFromTheFileAreGoneFromTheBoard()
    {
        // The board reads the file when it is made and again when it shows:
        // rows gone between the two are gone from the board, and its closing
        // does not bring them back.
        QFETCH(bool, deleted);
        WriteAll(file, Line("320", "Bob") + Line("1500", "Ann"));
        Tscores board;
        // Both rows have been read before the file changes, so the board really holds something it
        // could wrongly write back.
        QCOMPARE(RowCount(board), 2);
        if (deleted)
            QVERIFY(QFile::remove(file));
        else
            WriteAll(file, QByteArray());
        ModalScript script;
        script.Then("scores", [](QWidget* w) {
            auto* b = static_cast<Tscores*>(w);
            QCOMPARE(RowCount(*b), 0);
            Press(b->Button1);
        });
        board.exec();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // Closing writes the file even when it had been deleted, so an empty one exists afterwards
        // in both cases.
        QVERIFY(QFileInfo(file).isFile());
        QCOMPARE(ReadAll(file), QByteArray());
    }

    void longNameIsShownCutAndKeptWhole_data()
    {
        // Only a hand-made line holds a name this long.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString emoji = QStringLiteral(u"\U0001F600");
        const QChar cut(0x2026);
        // The limit on the board is 256 characters plus an ellipsis as the mark of a cut; the
        // remaining letters and the emoji aren't shown.
        QTest::newRow("5000 letters and an emoji") << QString(5000, u'n') + emoji << QString(256, u'n') + cut;
        // Characters as the player sees them: a joined emoji is one, never cut through.
        const QString family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // 255 letters and the joined emoji make 256 characters, so the emoji stays whole and only
        // the nine letters after it give way to the mark.
        QTest::newRow("a joined emoji as the 256th character: whole")
            << QString(255, u'n') + family + QString(9, u'n') << QString(255, u'n') + family + cut;
        // 254 letters and an emoji of two units are 256 units in all. That is within the limit, so
        // nothing is cut and no mark is added.
        QTest::newRow("256 characters: whole") << QString(254, u'n') + emoji << QString(254, u'n') + emoji;
        // The 300 tabs are neither shown nor counted, so the 256 letters just fit and there is no
        // mark.
        QTest::newRow("control characters count not") << QString(300, u'\t') + QString(256, u'n') << QString(256, u'n');
    }
    void longNameIsShownCutAndKeptWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // A stored line put together by hand: sixteen digits of score, the name in UTF-8, then a
        // check code over both. It avoids the name window, which would stop at 200 characters.
        const QByteArray body = "0000000000000007" + name.toUtf8();
        const QByteArray handMade = body + CheckCode(body) + "\r\n";
        WriteAll(file, handMade + Line("5", "Bob"));
        Tscores board;
        QCOMPARE(ShownRows(board), (TScoreRows{{"7", shown, "1st"}, {"5", "Bob", "2nd"}}));
        // The rows are already in order, so saving must give back the same bytes. Writing the
        // shortened name instead of the whole one would show at once.
        board.Button1Click(); // closing rewrites nothing of it
        QCOMPARE(ReadAll(file), handMade + Line("5", "Bob"));
    }

    void unreadableFileIsReportedAndKept()
    {
        // The superuser can open files whatever their permission bits say, so the test has to run
        // as an ordinary user for the read to fail.
        Unprivileged user(m_dir->Path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        const QByteArray old = Line("900", "Old");
        WriteAll(file, old);
        // Writable but not readable: a save would succeed if it were tried, so the unchanged file
        // at the end shows that the board held back by itself.
        QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));

        // The menu's way: the error on opening, an empty table, and the file
        // is not written over on closing.
        ModalScript script;
        script
            .Then(QGuiApplication::applicationDisplayName(),
                [](QWidget* w) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    QVERIFY(box);
                    QCOMPARE(box->icon(), QMessageBox::Critical);
                    QCOMPARE(box->textFormat(), Qt::PlainText);
                    QVERIFY2(box->text().contains(QStringLiteral("PelmarQuandle.dat")), qPrintable(box->text()));
                    // The first letter is left out so that the check doesn't depend on how it is
                    // capitalised.
                    QVERIFY2(box->text().contains(QStringLiteral("ermission denied")), qPrintable(box->text()));
                    Press(box->button(QMessageBox::Ok));
                })
            .Then("scores",
                [](QWidget* w) {
                    auto* b = static_cast<Tscores*>(w);
                    QCOMPARE(RowCount(*b), 0);
                    // Even a confirmed reset must not empty a file that couldn't be read; the
                    // answer is the refusal box and not an empty file.
                    Press(b->Button2);
                })
            .Then("Really delete score board?",
                [](QWidget* w) { Press(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)); })
            .Then("ResetFailed",
                [this](QWidget* w) {
                    AnswerResetRefused(w, QDir(m_dir->Path()).filePath(file), QStringLiteral("ermission denied"));
                })
            .Then("scores", [](QWidget* w) { Press(static_cast<Tscores*>(w)->Button1); });
        {
            Tscores board;
            QCOMPARE(RowCount(board), 0);
            board.exec();
        }
        QVERIFY2(script.Finished(), qPrintable(script.Report()));

        // The game-over way: reported, no board, nothing added, the add
        // button used up.
        TEndOfGame over;
        // The second part uses the same unreadable file but comes in through the game-over window,
        // which wants to add a score to it.
        over.FinalScore = 77;
        over.Timer1Timer();
        ModalScript script2;
        script2
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    QTest::keyClicks(l->Name, QStringLiteral("Eve"));
                    Press(l->Button1);
                })
            .Then(QGuiApplication::applicationDisplayName(), [](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                // Said once, with what it means for the game just played.
                QVERIFY2(box->text().contains(QStringLiteral("ermission denied")), qPrintable(box->text()));
                QVERIFY2(box->text().contains(QStringLiteral("The new score was not saved.")), qPrintable(box->text()));
                Press(box->button(QMessageBox::Ok));
            });
        // Called without showing the game-over window, so the script sees just the name window and
        // the one error box.
        over.Button1Click();
        QVERIFY2(script2.Finished(), qPrintable(script2.Report()));
        QVERIFY(!over.Button1->isEnabled());
        QCOMPARE(TopLevelsNamed("scores"), 0);

        // Read permission has to come back before the test itself can look at the contents.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ReadAll(file), old);
    }

    void failedSaveIsSaidAndTheBoardShowsNoNewRow()
    {
        Unprivileged user(m_dir->Path());
        if (!user.Ok())
            QSKIP("cannot run as an ordinary user");
        const QByteArray old = Line("900", "Old");
        WriteAll(file, old);
        // The reverse of the unreadable file: the board can read the old row, and only the saving
        // fails.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));

        TEndOfGame over;
        over.FinalScore = 77;
        over.Timer1Timer();
        ModalScript script;
        script.Then("EndOfGame", [](QWidget* w) { Press(static_cast<TEndOfGame*>(w)->Button1); })
            .Then("Leader",
                [](QWidget* w) {
                    auto* l = static_cast<TLeader*>(w);
                    QTest::keyClicks(l->Name, QStringLiteral("Eve"));
                    Press(l->Button1);
                })
            .Then("SaveFailed",
                [](QWidget* w) {
                    // The save error comes before the board, so the player learns that the score
                    // is missing before seeing a table without it.
                    auto* box = qobject_cast<QMessageBox*>(w);
                    QVERIFY(box);
                    QCOMPARE(box->textFormat(), Qt::PlainText);
                    QVERIFY2(box->text().startsWith(QStringLiteral("The scores could not be saved.")),
                        qPrintable(box->text()));
                    QVERIFY2(box->text().contains(QStringLiteral("Permission denied")), qPrintable(box->text()));
                    Press(box->button(QMessageBox::Ok));
                })
            .Then("scores",
                [](QWidget* w) {
                    // The board claims no row the file does not hold; closing
                    // it says nothing more.
                    QCOMPARE(Shown(*static_cast<Tscores*>(w)), QStringList{"900|Old|1st"});
                    Press(static_cast<Tscores*>(w)->Button1);
                })
            .Then("EndOfGame", [](QWidget* w) { Press(static_cast<TEndOfGame*>(w)->Button2); });
        over.exec();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // The failed attempt must leave the earlier contents whole, neither cut short nor half
        // written.
        QCOMPARE(ReadAll(file), old);
    }

    // --- about ------------------------------------------------------------------------------------
    void aboutShowsTheIconAndOkCloses()
    {
        TAbout about;
        QCOMPARE(about.objectName(), QStringLiteral("About"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Pelmar Tovo Quandle"));
        QVERIFY(TitleWithoutButtons(&about));
        QCOMPARE(about.size(), QSize(402, 194));
        QCOMPARE(about.Ico->geometry(), QRect(1, 1, 32, 32));
        // The picture's position counts from the panel: 32 pixels at offset 1 in a panel of 34
        // leave a rim of one pixel all round.
        QCOMPARE(about.Ico->parentWidget(), static_cast<QWidget*>(about.Panel1));
        QCOMPARE(about.Panel1->geometry(), QRect(12, 16, 34, 34));
        QVERIFY(!about.Button1->isDefault());
        QCOMPARE(about.Label1->text(), QStringLiteral("Pelmar Tovo Quandle, V1.01"));
        QCOMPARE(about.Label1->font().family(), QStringLiteral("Arial"));

        // The icon, at its own size.
        const QImage icon = platform::MainIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!icon.isNull());
        // Both images are brought to the same pixel format first, so the comparison is about the
        // picture and not about how it is stored.
        QCOMPARE(about.Ico->Picture.Image().convertToFormat(QImage::Format_ARGB32), icon);

        // Each key closes the window it is tried on, so each gets a new window and script.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            TAbout shown;
            ModalScript script;
            script.Then("About", [key](QWidget* w) {
                auto* a = static_cast<TAbout*>(w);
                // On screen the square shows the icon, not one flat colour.
                const QImage square = a->Ico->grab().toImage();
                QSet<QRgb> colours;
                for (int y = 0; y < square.height(); ++y)
                    for (int x = 0; x < square.width(); ++x)
                        colours.insert(square.pixel(x, y));
                // A square in one colour, or one with just a plain frame, stays at a handful of
                // colours; a drawn icon has more than four.
                QVERIFY(colours.size() > 4);
                QVERIFY(QTest::qWaitForWindowActive(a));
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(a->Button1));
                Key(a, Qt::Key_Escape);
                QVERIFY(a->isVisible());
                // OK isn't the default button, but it has the focus, and both Enter and Space must
                // press it from there.
                Key(a, key);
            });
            QCOMPARE(shown.exec(), int(QDialog::Accepted));
            QVERIFY2(script.Finished(), qPrintable(script.Report()));
        }
    }

    // --- the main window opens them -----------------------------------------------------------
    void startupOpensTheAboutWindowWithItsTune()
    {
        TestForm tf;
        PelmarProbe probe{*tf.form};
        // Moved off its initial place, so the centring check below is about this window's
        // position.
        tf.form->move(120, 80);
        tf.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(tf.form.get()));
        // Switched on first, so that finding it off inside the step shows that the handler stopped
        // it before opening the window.
        tf.form->Startup->SetEnabled(true);
        ModalScript script;
        script.Then("About", [&](QWidget* w) {
            QVERIFY(!tf.form->Startup->Enabled());
            QCOMPARE(w->parentWidget(), nullptr);
            // Halving odd widths and heights can shift a centre by a pixel, so two pixels across
            // both directions together are allowed.
            QVERIFY((w->frameGeometry().center() - tf.form->frameGeometry().center()).manhattanLength() <= 2);
            // The opening tune is the first sound and goes to channel 1, while channel 0 stays
            // silent.
            QCOMPARE(probe.Channels()[1], &probe.Sounds()[0]);
            QCOMPARE(probe.Channels()[0], nullptr);
            Press(static_cast<TAbout*>(w)->Button1);
        });
        // Returns only when the about window has been closed, so the checks after it see the state
        // the player comes back to.
        tf.form->StartupTimer();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QCOMPARE(TopLevelsNamed("About"), 0);
        QCOMPARE(probe.Channels()[1], &probe.Sounds()[0]); // the tune plays on
    }

    void endOfGameShowsTheResult()
    {
        TestForm tf;
        PelmarProbe probe{*tf.form};
        tf.form->move(30, 20);
        tf.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(tf.form.get()));
        // The probe hands out references to the form's own values, so a finished game can be set
        // up without playing one.
        probe.ScoreValue() = 321;
        probe.HitCount() = 7;
        ModalScript script;
        script.Then("EndOfGame", [&](QWidget* w) {
            auto* d = static_cast<TEndOfGame*>(w);
            QCOMPARE(d->parentWidget(), nullptr);
            QVERIFY((d->frameGeometry().center() - tf.form->frameGeometry().center()).manhattanLength() <= 2);
            // The score travels as a number beside the sentence that shows it; this number is what
            // the add button would enter on the board.
            QCOMPARE(d->FinalScore, 321);
            QCOMPARE(d->Text->text(),
                QStringLiteral("Congratulations, in 30 seconds you managed to hit Mr. Quandle with 7 powder bombs "
                               "giving you a total score of 321\n\r\n\r....But I know you can do better..."));
            QVERIFY(!d->ImBG->Picture.Empty());
            // The backdrop is the main window's own picture, handed to the dialog when it is
            // opened.
            QCOMPARE(d->ImBG->Picture.Image(), tf.form->BlueFade->Picture.Image());
            QCOMPARE(probe.Channels()[1], &probe.Sounds()[1]);
            QCOMPARE(probe.Channels()[0], nullptr);
            // Brings out "&OK" at once; before that the button is hidden and disabled, and
            // clicking it would do nothing.
            d->Timer1Timer();
            Press(d->Button2);
        });
        probe.ShowGameOver();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        QCOMPARE(TopLevelsNamed("EndOfGame"), 0);
    }

    void menuOpensTheScoreBoard()
    {
        WriteAll(file, Line("45", "Cid") + Line("320", "Bob"));
        TestForm tf;
        ModalScript script;
        script.Then("scores", [](QWidget* w) {
            QCOMPARE(Shown(*static_cast<Tscores*>(w)), (QStringList{"320|Bob|1st", "45|Cid|2nd"}));
            Press(static_cast<Tscores*>(w)->Button1);
        });
        // The menu's handler makes the board, runs it and destroys it before returning, as the
        // count of 0 at the end confirms.
        tf.form->ViewLocalScoreboard1Click();
        QVERIFY2(script.Finished(), qPrintable(script.Report()));
        // Just looking at the board and closing it rewrites the file, here from 45, 320 into the
        // sorted order 320, 45.
        QCOMPARE(ReadAll(file), Line("320", "Bob") + Line("45", "Cid"));
        QCOMPARE(TopLevelsNamed("scores"), 0);
    }
};

// Makes a full QApplication before running the tests, which the widgets here need.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
