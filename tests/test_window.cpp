// The main window: its controls in place, resizing and anchoring, the popup
// menu, start-up state and the order of shutdown.
#include "support/fakes.h"
#include "support/modal.h"
#include "support/probe.h"

#include "dialogs/Dialog.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/titlebar.h"
#include "platform/desktop/titlebar_x11.h" // the hints and the frame, checked here

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include "widgets/link.h"

// Runs the application's event loop until the program quits, and returns
// its status; a run that never quits ends after two minutes with 99, so that
// a failure cannot hang the test.
int ExecUntilQuit()
{
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(120000);
    return QApplication::exec();
}

// Lets what the events just sent set going run: posted events and the
// bring-backs they queue, a few rounds deep. A number of rounds, not a
// time, so that a slow machine sees the same.
void Settle()
{
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
}

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void startUpSizeAndTitle()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        QCOMPARE(f.size(), QSize(780, 556));
        QCOMPARE(f.minimumSize(), QSize(780, 556));
        QCOMPARE(f.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(f.windowTitle(), QStringLiteral("Welcome to Pelmar Quandle V1.01 - Created by The Quillfen"));
        QCOMPARE(f.Display->geometry(), QRect(0, 40, 780, 516));
        QCOMPARE(f.Pb->geometry(), QRect(0, 0, 780, 516));
        QCOMPARE(f.Header->geometry(), QRect(0, 0, 780, 40));
        QCOMPARE(f.BlackBorder->geometry(), QRect(-4, 36, 788, 524));
        QCOMPARE(f.BlueFade->geometry(), QRect(0, 40, 780, 516));
        QVERIFY(!f.Website->isVisibleTo(&f));
        // The window's icon: the sizes of a title bar and a task bar.
        const QList<QSize> iconSizes = f.windowIcon().availableSizes();
        QVERIFY(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(64, 64)));
        QVERIFY(!iconSizes.contains(QSize(128, 128)) && !iconSizes.contains(QSize(256, 256)));
        for (auto* hidden : {f.Seat, f.QuandelIm, f.SnelkImg, f.ConHands, f.ConAnim})
            QVERIFY(!hidden->isVisibleTo(&f));
    }

    void headerControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("atStart");   // client width 780
        QTest::addColumn<QRect>("maximised"); // client width 1024
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("pixelSize");
        const QColor yellow(255, 255, 0), lime(0, 255, 0);
        QTest::newRow("Label3") << "Label3" << QRect(456, -2, 68, 40) << QRect(700, -2, 68, 40) << "Score:" << yellow
                                << 21;
        QTest::newRow("Score") << "Score" << QRect(528, -2, 89, 40) << QRect(772, -2, 89, 40) << "000000" << lime << 21;
        QTest::newRow("Label2") << "Label2" << QRect(616, -2, 58, 40) << QRect(860, -2, 58, 40) << "Time:" << yellow
                                << 21;
        QTest::newRow("Time") << "Time" << QRect(676, -2, 31, 40) << QRect(920, -2, 31, 40) << "00" << lime << 21;
        QTest::newRow("Label5") << "Label5" << QRect(360, -2, 49, 39) << QRect(604, -2, 49, 39) << "Hits:" << yellow
                                << 21;
        QTest::newRow("Hits") << "Hits" << QRect(417, -2, 31, 40) << QRect(661, -2, 31, 40) << "00" << lime << 21;
        QTest::newRow("Label4") << "Label4" << QRect(89, -2, 269, 40) << QRect(89, -2, 513, 40) << "Pelmar Quandle"
                                << QColor(112, 0, 128) << 27;
        QTest::newRow("Label1") << "Label1" << QRect(84, -4, 277, 40) << QRect(84, -4, 521, 40) << "Pelmar Quandle"
                                << QColor(224, 0, 255) << 27;
    }
    void headerControls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, atStart);
        QFETCH(QRect, maximised);
        QFETCH(QString, caption);
        QFETCH(QColor, color);
        QFETCH(int, pixelSize);
        TestForm tf;
        auto* label = tf.form->Header->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->geometry(), atStart);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->palette().color(QPalette::WindowText), color);
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().family(), QStringLiteral("Comic Sans MS"));
        QVERIFY(!label->autoFillBackground()); // transparent over the header picture
        tf.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(tf.form.get()));
        tf.form->resize(1024, 700);
        QCOMPARE(label->geometry(), maximised);
    }

    void resizingCentresTheDisplay()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.resize(1024, 700);
        QCOMPARE(f.Header->geometry(), QRect(0, 0, 1024, 40));
        QCOMPARE(f.PlayPan->geometry(), QRect(705 + 252, 1, 65, 36));
        QCOMPARE(f.ButHolder->geometry(), QRect(2, 1, 83, 36));
        // (1024 div 2) - 390 = 122; ((700 - 40) div 2) + 40 - 258 = 112
        QCOMPARE(f.Display->geometry(), QRect(122, 112, 780, 516));
        QCOMPARE(f.BlackBorder->geometry(), QRect(118, 108, 788, 524));
        QCOMPARE(f.BlueFade->geometry(), QRect(0, 40, 1024, 660));
        // The border lies under the display and the display under the header.
        const QList<QObject*> order = f.children();
        QVERIFY(order.indexOf(f.BlueFade) < order.indexOf(f.BlackBorder));
        QVERIFY(order.indexOf(f.BlackBorder) < order.indexOf(f.Display));
        f.resize(780, 556);
        QCOMPARE(f.Display->geometry(), QRect(0, 40, 780, 516));
    }

    void theMenu()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        const QList<QAction*> items = f.Options->actions();
        QStringList captions;
        for (QAction* a : items)
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions,
            (QStringList{"Audio", "-", "View Local Scoreboard...", "-", "&About This Game!",
                "Goto Quillfen's Website...", "-", "&Quit"}));
        QCOMPARE(items.first()->menu(), f.Audio1);
        QCOMPARE(f.Audio1->actions(), (QList<QAction*>{f.BGS, f.SFX}));
        QCOMPARE(f.BGS->text(), QStringLiteral("Background Sounds"));
        QCOMPARE(f.SFX->text(), QStringLiteral("Sound Effects"));
        for (QAction* a : {f.BGS, f.SFX}) {
            QVERIFY(a->isCheckable());
            QVERIFY(a->isChecked());
            // No sound device in this test: greyed, but still checked.
            QVERIFY(!a->isEnabled());
        }
        // No control has the menu as its context menu.
        QCOMPARE(f.contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    void menuOpensAtTheButtonWithThePressedHalf()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QPoint menuAt;
        int pressedTop = 0;
        ModalCloser closer([&](QWidget* w) {
            menuAt = w->pos();
            pressedTop = f.But->Top();
            w->close();
        });
        QTest::mousePress(f.But, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE(closer.seen, 1);
        QCOMPARE(menuAt, f.ButHolder->mapToGlobal(QPoint(77, 19)));
        QCOMPARE(pressedTop, -36);
        QCOMPARE(f.But->Top(), 0);
    }

    void audioSwitchesToggleThemselves()
    {
        // With a device that opens, the switches can be used; choosing one
        // toggles its check mark and does nothing else.
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.BGS->setEnabled(true);
        f.BGS->trigger();
        QVERIFY(!f.BGS->isChecked());
        f.BGS->trigger();
        QVERIFY(f.BGS->isChecked());
        QVERIFY(f.SFX->isChecked());
    }

    void startUpState()
    {
        TestForm tf(123456);
        PelmarProbe p{*tf.form};
        QCOMPARE(p.TargetSpeed(), -1);
        QVERIFY(!p.Playing());
        QVERIFY(p.Bombs().empty());
        QCOMPARE(p.LastFrameTick(), platform::Tick(123456));
        QCOMPARE(p.Sounds().size(), std::size_t(8));
        QCOMPARE(tf.form->GameTimer->Interval(), 10);
        QCOMPARE(tf.form->Startup->Interval(), 50);
        QCOMPARE(tf.form->TimeFlash->Interval(), 250);
        // The generator was seeded from the clock after the stamps were drawn.
        QCOMPARE(p.m_random().Seed(), 12345u); // FakeTicks' performance counter
        QCOMPARE(p.SeatRowBitmap()->Width(), 840);
        QCOMPARE(p.SeatRowBitmap()->Height(), 86);
        for (auto* bmp : {p.ViewBitmap().get(), p.FrameBitmap().get(), p.GalleryBitmap().get()}) {
            QCOMPARE(bmp->Width(), 780);
            QCOMPARE(bmp->Height(), 516);
        }
    }

    void startupTimerIsArmedAtCreation()
    {
        FakeTicks ticks;
        auto device = platform::CreateNullWaveOut();
        TPelmarServices services;
        services.Ticks = &ticks;
        services.WaveOut = device.get();
        TPelmarForm f(services);
        QVERIFY(f.Startup->Enabled());
        QVERIFY(f.TimeFlash->Enabled());
        QCOMPARE(f.TimeFlash->Tag, 0);
        QVERIFY(!f.GameTimer->Enabled());
        f.Startup->SetEnabled(false);
        // The first blink tick only shows both labels and stops.
        f.TimeFlashTimer();
        QVERIFY(!f.TimeFlash->Enabled());
        QVERIFY(f.Label2->isVisibleTo(f.Header));
        QVERIFY(f.Time->isVisibleTo(f.Header));
    }

    // The title bar's close, the window manager's close request and "&Quit"
    // all end the program's loop, with status 0.
    void closingEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Quit") << "quit";
        QTest::newRow("window manager") << "request";
        QTest::newRow("close()") << "close";
    }
    void closingEndsTheProgram()
    {
        QFETCH(QString, how);
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTimer::singleShot(0, &f, [&f, how] {
            if (how == "quit") {
                f.Quit1Click();
            } else if (how == "request") {
                QCloseEvent request; // as WM_DELETE_WINDOW reaches the program
                QCoreApplication::sendEvent(f.windowHandle(), &request);
            } else {
                f.close();
            }
        });
        QCOMPARE(ExecUntilQuit(), 0);
        QVERIFY(!f.isVisible());
    }

    // While a modal window is open the main window's close is refused,
    // however it arrives (a compositor's close on Wayland reaches the window
    // as close() does), and the modal window stays; once it is gone the
    // same close ends the program with status 0.
    void closeRefusedWhileModalOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("window manager") << "request";
        QTest::newRow("compositor (close())") << "close";
        QTest::newRow("native window's close") << "native";
    }
    void closeRefusedWhileModalOpen()
    {
        QFETCH(QString, how);
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.Startup->SetEnabled(false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const auto closeMain = [&f, how] {
            if (how == "request") {
                QCloseEvent request;
                QCoreApplication::sendEvent(f.windowHandle(), &request);
            } else if (how == "close") {
                f.close();
            } else {
                f.windowHandle()->close();
            }
        };
        TDialog dialog(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow);
        bool stillShown = false, dialogStayed = false;
        QTimer::singleShot(0, &dialog, [&] {
            closeMain();
            QCoreApplication::processEvents();
            stillShown = f.isVisible();
            dialogStayed = dialog.isVisible();
            dialog.accept();
        });
        dialog.exec();
        QVERIFY(stillShown);
        QVERIFY(dialogStayed);
        QVERIFY(f.isVisible());

        QTimer::singleShot(0, &f, closeMain);
        QCOMPARE(ExecUntilQuit(), 0);
        QVERIFY(!f.isVisible());
    }

    // A modal window minimised on its own comes back; minimised with the
    // main window it stays (also when the window manager minimises the main
    // window a moment after the dialog, as KWin does), and comes back with
    // it. A modal window that cannot tell (a Wayland client is never told)
    // is brought back when a window it blocks is activated: the main window,
    // or a dialog under it.
    void minimisedDialogComesBack_data()
    {
        QTest::addColumn<bool>("keeper");     // the dialog watches its own state
        QTest::addColumn<QString>("main");    // "before" or "after" the dialog is minimised, or ""
        QTest::addColumn<QString>("clicked"); // the blocked window activated: "main", "dialog", or ""
        QTest::addColumn<bool>("back");
        QTest::newRow("dialog alone") << true << ""
                                      << "" << true;
        QTest::newRow("with the main window") << true << "before"
                                              << "" << false;
        QTest::newRow("main window a moment later") << true << "after"
                                                    << "" << false;
        QTest::newRow("main window activated") << false << ""
                                               << "main" << true;
        QTest::newRow("dialog under it activated") << false << ""
                                                   << "dialog" << true;
    }
    void minimisedDialogComesBack()
    {
        QFETCH(bool, keeper);
        QFETCH(QString, main);
        QFETCH(QString, clicked);
        QFETCH(bool, back);
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.Startup->SetEnabled(false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Where a dialog under it is activated: a game-over window, open as
        // in the game.
        TDialog under(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow);
        const bool withUnder = clicked == QLatin1String("dialog");
        // The game's dialogs keep themselves from staying minimised; a plain
        // QDialog leaves it to the windows it blocks.
        const std::unique_ptr<QDialog> owned = keeper
            ? std::make_unique<TDialog>(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow)
            : std::make_unique<QDialog>(nullptr);
        QDialog& dialog = *owned;
        bool minimisedAtEnd = true;
        const auto minimiseAndLook = [&] {
            if (main == QLatin1String("before"))
                f.setWindowState(Qt::WindowMinimized);
            dialog.setWindowState(Qt::WindowMinimized);
            if (main == QLatin1String("after"))
                f.setWindowState(Qt::WindowMinimized);
            Settle();
            if (!clicked.isEmpty()) {
                // Nothing else brought it back (on this platform the dialog
                // under it is handed the activation at once: that is enough).
                if (!withUnder)
                    QVERIFY(dialog.isMinimized());
                QWidget& activated = clicked == QLatin1String("main") ? static_cast<QWidget&>(f) : under;
                activated.activateWindow(); // as a click on it does
                QEvent activation(QEvent::ActivationChange);
                QCoreApplication::sendEvent(&activated, &activation);
            }
            Settle();
            minimisedAtEnd = dialog.isMinimized();
            dialog.accept();
        };
        if (withUnder) {
            QTimer::singleShot(0, &under, [&] {
                QTimer::singleShot(0, &dialog, minimiseAndLook);
                dialog.exec();
                under.accept();
            });
            under.exec();
        } else {
            QTimer::singleShot(0, &dialog, minimiseAndLook);
            dialog.exec();
        }
        QCOMPARE(!minimisedAtEnd, back);
    }

    // A dialog activated again with no control in focus (brought back after
    // the main window's refused close, or clicked) gives the focus to its
    // default button: Return then presses that one, as before, not the first
    // button of the focus order (the game-over window's "Add to Local High
    // Score Board..." before its "&OK").
    void returnPressesTheDefaultButtonAfterActivation()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.Startup->SetEnabled(false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TDialog dialog(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow);
        auto* first = new QPushButton(QStringLiteral("Add"), &dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->move(100, 0);
        ok->setDefault(true);
        // Hidden and disabled when the window opens, as the game-over
        // window's buttons are for two seconds.
        for (QPushButton* b : {first, ok}) {
            b->setEnabled(false);
            b->hide();
        }
        QString pressed;
        connect(first, &QPushButton::clicked, &dialog, [&] { pressed += QStringLiteral("Add "); });
        connect(ok, &QPushButton::clicked, &dialog, [&] { pressed += QStringLiteral("OK "); });
        QTimer::singleShot(0, &dialog, [&] {
            for (QPushButton* b : {first, ok}) {
                b->setEnabled(true);
                b->show();
            }
            f.activateWindow(); // the main window clicked: its close refused
            QTRY_VERIFY(f.isActiveWindow());
            dialog.activateWindow(); // and the dialog brought back
            QTRY_VERIFY(dialog.isActiveWindow());
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
            QTest::keyClick(target, Qt::Key_Return);
            dialog.done(QDialog::Accepted);
        });
        dialog.exec();
        QCOMPARE(pressed, QStringLiteral("OK "));
    }

    // A window put up again (as Wayland needs to bring one back) stays shown
    // and modal throughout, and a dialog's own loop goes on: it ends only
    // when the dialog does.
    void shownAgainDialogKeepsItsLoop()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.Startup->SetEnabled(false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TDialog dialog(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow);
        bool ended = false, shown = false, modal = false;
        QTimer::singleShot(0, &dialog, [&] {
            platform::ShowAgain(&dialog);
            // Next, from the dialog's loop if it still runs.
            QTimer::singleShot(0, &dialog, [&] {
                shown = dialog.isVisible() && dialog.windowHandle()->isVisible();
                modal = QApplication::activeModalWidget() == &dialog;
                ended = true;
                dialog.done(QDialog::Accepted);
            });
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(ended); // the loop ran until the dialog ended
        QVERIFY(shown);
        QVERIFY(modal);
    }

    // A window put up again awaits its own activation: the activation of a
    // window it blocks in between (the compositor's hand-off when the old
    // native window went down) brings nothing back, which would put it up
    // again and again. Only that: a window that was never put up again, or
    // has been active since, does not wait, whatever children it has, and
    // a window it blocks activated then brings it back.
    void shownAgainWindowAwaitsItsActivation()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        f.Startup->SetEnabled(false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TDialog dialog(nullptr, platform::TitleBar::TitleOnly, TDialog::Placement::OverMainWindow);
        new QPushButton(QStringLiteral("OK"), &dialog);
        bool checked = false;
        // The main window handed the activation, as a compositor does.
        const auto activateMain = [&] { f.activateWindow(); };
        QTimer::singleShot(0, &dialog, [&] {
            // The dialog ends however the checks end.
            const auto end = qScopeGuard([&] { dialog.done(QDialog::Accepted); });
            QTRY_VERIFY(dialog.isActiveWindow());
            QVERIFY(!platform::AwaitsActivation(&dialog));
            platform::ShowAgain(&dialog);
            QVERIFY(platform::AwaitsActivation(&dialog));
            activateMain(); // the hand-off
            Settle();
            QCOMPARE(QApplication::activeWindow(), &f);
            QVERIFY(platform::AwaitsActivation(&dialog));
            dialog.activateWindow(); // the compositor activates the new window
            Settle();
            QVERIFY(dialog.isActiveWindow());
            QVERIFY(!platform::AwaitsActivation(&dialog));
            activateMain(); // a click on the main window
            Settle();
            QVERIFY(dialog.isActiveWindow());
            platform::ShowAgain(&dialog);
            dialog.done(QDialog::Accepted);
            QVERIFY(!platform::AwaitsActivation(&dialog)); // ended, it waits for nothing
            checked = true;
        });
        dialog.exec();
        QVERIFY(checked);
    }

    // The window flags of each kind of title bar, and the hints asked of an
    // X11 window manager.
    void titleBarKinds_data()
    {
        using platform::TitleBar;
        namespace mwm = platform::mwm;
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("flags");
        QTest::addColumn<quint32>("functions");
        QTest::addColumn<quint32>("decorations");
        const auto all = [](std::initializer_list<unsigned long> bits) {
            unsigned long v = 0;
            for (unsigned long b : bits)
                v |= b;
            return quint32(v);
        };
        QTest::newRow("main window")
            << int(TitleBar::MainWindow)
            << int(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
            << all({mwm::FuncMove, mwm::FuncResize, mwm::FuncMinimize, mwm::FuncMaximize, mwm::FuncClose})
            << all({mwm::DecorBorder, mwm::DecorTitle, mwm::DecorMenu, mwm::DecorMinimize, mwm::DecorMaximize});
        QTest::newRow("close only") << int(TitleBar::CloseOnly)
                                    << int(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
                                    << all({mwm::FuncMove, mwm::FuncClose})
                                    << all({mwm::DecorBorder, mwm::DecorTitle, mwm::DecorMenu});
        QTest::newRow("title only") << int(TitleBar::TitleOnly)
                                    << int(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                                    << all({mwm::FuncMove}) << all({mwm::DecorBorder, mwm::DecorTitle});
    }
    void titleBarKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, flags);
        QFETCH(quint32, functions);
        QFETCH(quint32, decorations);
        const platform::MotifWmHints h = platform::MotifHintsFor(platform::TitleBar(kind));
        QCOMPARE(h.flags, platform::mwm::HintsFunctions | platform::mwm::HintsDecorations);
        QCOMPARE(quint32(h.functions), functions);
        QCOMPARE(quint32(h.decorations), decorations);
        // Never resize handles; resizing only where maximising needs it.
        QCOMPARE(bool(h.functions & platform::mwm::FuncResize), kind == int(platform::TitleBar::MainWindow));
        QVERIFY(!(h.decorations & platform::mwm::DecorResizeH));

        // Off X11 (here the offscreen platform) only the toolkit's flags are
        // set: the window shows, moves and closes as ever, without a word.
        QWidget owner;
        owner.show();
        QDialog w(&owner);
        platform::SetTitleBar(&w, platform::TitleBar(kind), &owner);
        QCOMPARE(int(w.windowFlags()), flags);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        platform::AskFrameExtents(&w);
        QVERIFY(!w.testAttribute(Qt::WA_WState_Created)); // it made no native window here
        QCOMPARE(platform::RequestFrameExtents(&w), QMargins());
        QMargins known;
        QVERIFY(!platform::KnownFrameExtents(&w, &known));
        const QRect area(100, 50, 800, 600);
        platform::PlaceCentred(&w, area);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(platform::FrameGeometry(&w).toRect().center(), area.center());
        platform::WriteTitleBarHints(&w, platform::TitleBar(kind), &owner);
        w.close();
    }

    void mainWindowIsPlacedWithItsFrameOnTheDesktop()
    {
        TestForm tf;
        TPelmarForm& f = *tf.form;
        QCOMPARE(int(f.windowFlags() & Qt::WindowType_Mask), int(Qt::Window));
        QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        const QRect desk = platform::DesktopArea(&f);
        QVERIFY(!desk.isEmpty());
        platform::PlaceCentred(&f, desk);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(platform::FrameGeometry(&f).toRect().center(), desk.center());
        // Once on screen it is placed the same way.
        f.move(0, 0);
        platform::PlaceCentred(&f, desk);
        QTRY_COMPARE(platform::FrameGeometry(&f).toRect().center(), desk.center());
    }

    void shutdownReleasesEverything()
    {
        TestForm tf;
        PelmarProbe p{*tf.form};
        tf.form->PlayButMouseUp();
        tf.ticks.Advance(40);
        p.RenderFrame();
        tf.form->DisplayMouseDown();
        tf.form->FormDestroy();
        QVERIFY(!p.ViewBitmap());
        QVERIFY(!p.GalleryBitmap());
        QVERIFY(!p.SplatBitmaps()[1]);
        QVERIFY(p.Bombs().empty());
        QVERIFY(p.Sounds().empty());
        QVERIFY(!tf.form->GameTimer->Enabled());
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
