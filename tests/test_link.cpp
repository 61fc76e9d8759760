// The website link: what a click opens, the colours while a button is held,
// the three Website labels of the game, and the desktop's opener.
#include "dialogs/Ab.h"
#include "dialogs/Gameend.h"
#include "platform/desktop/shell.h"
#include "support/fakes.h"
#include "widgets/link.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The link's colours at rest and while a mouse button is held down.
const QColor Blue(0, 0, 255), Red(255, 0, 0);

// Records what would have been opened, and the link's colour at that moment.
class FakeShell final : public platform::ShellOpener {
public:
    void Open(const QString& target) override
    {
        // Recorded before the callback runs, so the list is already complete when onOpen looks at
        // it. The callback is optional, and calling an empty std::function would throw.
        opened << target;
        if (onOpen)
            onOpen(target);
    }
    QStringList opened;
    std::function<void(const QString&)> onOpen;
};

// The leftmost and rightmost columns that hold any dark ink.
std::pair<int, int> InkColumns(QWidget& w)
{
    // Columns are counted in the grabbed image's own pixels. A column counts as soon as one pixel
    // in it is darker than grey 100, and {-1, -1} means that no ink was found.
    const QImage img = w.grab().toImage();
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT
    FakeShell shell;
    QWidget* host = nullptr;
    TLink* link = nullptr;

private slots:
    // Qt Test runs this before each test function and each data row, so every case starts with a
    // new link and an empty record.
    void init()
    {
        // Besides the list this drops the old onOpen, whose lambda may refer to locals of a test
        // that has already returned.
        shell = FakeShell();
        platform::SetShell(&shell);
        host = new QWidget();
        host->resize(300, 60);
        link = new TLink(host);
        link->setGeometry(10, 10, 160, 13);
        link->SetURL_Caption(QStringLiteral("http://caption.example/"));
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
    }
    void cleanup()
    {
        // The host is the link's parent, so deleting it deletes the link as well. The fake is
        // taken out afterwards, which puts the desktop's opener back.
        delete host;
        platform::SetShell(nullptr);
    }

    void looksLikeALink()
    {
        // A separate link is needed because init has already given the shared one a caption.
        TLink fresh;
        QCOMPARE(fresh.ActiveColor, Red);
        QCOMPARE(fresh.FontColor(), Blue);
        QVERIFY(fresh.font().underline());
        QVERIFY(!fresh.font().bold());
        QCOMPARE(fresh.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(fresh.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(fresh.font().pixelSize(), 11);
        QVERIFY(fresh.URL.isEmpty());
        QVERIFY(fresh.AutoSize());
        QVERIFY(!fresh.autoFillBackground());
    }

    void captionSizesTheLabel()
    {
        QCOMPARE(link->pos(), QPoint(10, 10));
        // init set the size to 160 x 13, but setting the caption replaced it with the size hint
        // and kept the position. With AutoSize off, a longer caption leaves the size alone and is
        // still returned whole.
        QCOMPARE(link->size(), link->sizeHint());
        link->SetAutoSize(false);
        link->resize(40, 13);
        link->SetURL_Caption(QStringLiteral("http://a.much.longer.caption.example/"));
        QCOMPARE(link->size(), QSize(40, 13));
        QCOMPARE(link->URL_Caption(), QStringLiteral("http://a.much.longer.caption.example/"));
    }

    void clickOpens_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("opened");
        const QString a = QStringLiteral("http://a.example/");
        const QString u = QStringLiteral("http://u.example/");
        QTest::newRow("the caption") << QString() << a << QStringList{a};
        QTest::newRow("caption in blanks") << QString() << "  " + a + " \t" << QStringList{a};
        // The zero character is built from a QChar because inside a plain literal it would end the
        // string.
        QTest::newRow("caption in control characters") << QString() << QString(QChar(u'\0')) + "\x01\x1f " + a + "\r\n"
                                                       << QStringList{a};
        QTest::newRow("blanks inside stay")
            << QString() << " http://a.example/x y " << QStringList{"http://a.example/x y"};
        // Only codes up to 32 are stripped in these rows. QString::trimmed() would also remove a
        // no-break space and so fail this one.
        QTest::newRow("code 160 is no blank") << QString() << QStringLiteral("\u00a0x") << QStringList{"\u00a0x"};
        QTest::newRow("URL over the caption") << u << a << QStringList{u};
        QTest::newRow("URL trimmed") << "\t" + u + "  " << a << QStringList{u};
        // The URL is trimmed before it is tested for being empty, so one made of blanks gives way
        // to the caption.
        QTest::newRow("URL of blanks counts as empty") << " \t \n" << a << QStringList{a};
        QTest::newRow("both empty") << QString() << QString() << QStringList{};
        QTest::newRow("both blank") << "  "
                                    << "\t " << QStringList{};
    }
    void clickOpens()
    {
        QFETCH(QString, url);
        QFETCH(QString, caption);
        QFETCH(QStringList, opened);
        link->URL = url;
        link->SetURL_Caption(caption);
        QStringList log;
        link->OnClick = [&] { log << QStringLiteral("click"); };
        shell.onOpen = [&](const QString&) { log << QStringLiteral("open"); };
        link->Click();
        QCOMPARE(shell.opened, opened);
        // The label's own click handling comes first; a direct call changes no colour.
        QCOMPARE(log.value(0), QStringLiteral("click"));
        // The click handler runs even when there is nothing to open: the log then has one entry,
        // otherwise two.
        QCOMPARE(log.size(), 1 + opened.size());
        QCOMPARE(link->FontColor(), Blue);
    }

    void leftClickOpensWhileRed()
    {
        QStringList log;
        link->OnMouseDown = [&](Qt::MouseButton) { log << "down " + link->FontColor().name(); };
        link->OnClick = [&] { log << "click " + link->FontColor().name(); };
        shell.onOpen = [&](const QString& t) { log << "open " + t + ' ' + link->FontColor().name(); };
        link->OnMouseUp = [&](Qt::MouseButton) { log << "up " + link->FontColor().name(); };

        QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(link->FontColor(), Red);
        // Released one pixel away from the press, but still on the link, so it counts as a click.
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(6, 5));
        QCOMPARE(link->FontColor(), Blue);
        // Pins the order of events: the press handler runs before the colour changes, and the
        // click, the opening and the release handler all run before it changes back. The outer
        // parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(log,
            (QStringList{"down #0000ff", "click #ff0000", "open http://caption.example/ #ff0000", "up #ff0000"}));
    }

    void releaseElsewhereOpensNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("releaseAt");
        // The point is in the link's own coordinates, so -20 lies left of its edge. The other two
        // rows are released on the link and open nothing because of their button.
        QTest::newRow("left, released outside") << int(Qt::LeftButton) << QPoint(-20, 30);
        QTest::newRow("right, released on it") << int(Qt::RightButton) << QPoint(5, 5);
        QTest::newRow("middle, released on it") << int(Qt::MiddleButton) << QPoint(5, 5);
    }
    void releaseElsewhereOpensNothing()
    {
        QFETCH(int, button);
        QFETCH(QPoint, releaseAt);
        const auto b = Qt::MouseButton(button);
        QTest::mousePress(link, b, {}, QPoint(5, 5));
        QCOMPARE(link->FontColor(), Red); // every button turns it red
        QTest::mouseRelease(link, b, {}, releaseAt);
        QCOMPARE(link->FontColor(), Blue);
        QVERIFY(shell.opened.isEmpty());
    }

    void releaseRestoresTheColourItHad()
    {
        // Uses a resting colour other than blue, so the test fails if a release sets a fixed
        // colour instead of the one found at the press.
        link->SetFontColor(QColor(0, 128, 0));
        link->ActiveColor = QColor(255, 128, 0);
        QTest::mousePress(link, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(link->FontColor(), QColor(255, 128, 0));
        QTest::mouseRelease(link, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(link->FontColor(), QColor(0, 128, 0));
    }

    void doubleClickOpensOnce()
    {
        // A double click arrives as press, release, press, double click, release.
        const QPoint at(5, 5);
        QTest::mousePress(link, Qt::LeftButton, {}, at);
        QTest::mouseRelease(link, Qt::LeftButton, {}, at);
        QTest::mousePress(link, Qt::LeftButton, {}, at);
        QCOMPARE(link->FontColor(), Red);
        // Sent by hand because QTest::mouseDClick brings its own presses and releases, which would
        // leave no place for the colour checks between them.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), link->mapToGlobal(QPointF(at)), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(link, &dbl);
        QCOMPARE(link->FontColor(), Red);
        QTest::mouseRelease(link, Qt::LeftButton, {}, at);
        // The single opening comes from the first release; the one that ends the double click adds
        // none. Blue below also shows that the double click did not save red as the colour to go
        // back to.
        QCOMPARE(shell.opened, QStringList{QStringLiteral("http://caption.example/")});
        QCOMPARE(link->FontColor(), Blue);
    }

    void ampersandIsDrawnAsItself()
    {
        // "R&D" drawn literally is wider than "RD"; as an accelerator it would
        // show only "RD".
        link->SetFontColor(Qt::black);
        QFont plain = link->font();
        // The underline is ink too and would blur the measured edges of the letters.
        plain.setUnderline(false);
        link->setFont(plain);
        link->SetURL_Caption(QStringLiteral("RD"));
        const auto [rdFirst, rdLast] = InkColumns(*link);
        link->SetURL_Caption(QStringLiteral("R&D"));
        const auto [first, last] = InkColumns(*link);
        QVERIFY(rdFirst >= 0 && first >= 0);
        // If the ampersand were taken as an accelerator mark, both captions would span the same
        // columns and the difference would be 0. The margin of 3 leaves room for small drawing
        // differences.
        QVERIFY2(last - first > rdLast - rdFirst + 3,
            qPrintable(QStringLiteral("%1 vs %2").arg(last - first).arg(rdLast - rdFirst)));
        QCOMPARE(link->URL_Caption(), QStringLiteral("R&D"));
        QCOMPARE(link->textFormat(), Qt::PlainText);
    }

    // --- the game's three links ---------------------------------------------------------
    void hiddenLinkOpensFromTheMenu()
    {
        TestForm tf;
        TLink* website = tf.form->Website;
        QVERIFY(website);
        QCOMPARE(website->objectName(), QStringLiteral("Website"));
        QCOMPARE(website->parentWidget(), static_cast<QWidget*>(tf.form->Header));
        QCOMPARE(website->pos(), QPoint(136, 15));
        // isHidden() tells that the label itself was hidden, not merely that its window is not
        // shown yet. It therefore has to stay invisible once the form is on screen.
        QVERIFY(website->isHidden());
        tf.form->show();
        QVERIFY(!website->isVisible());

        tf.form->GotoQuillfensWebsite1Click();
        QCOMPARE(shell.opened, QStringList{QuillfenWebsite});
        QCOMPARE(website->FontColor(), Blue);
    }

    // As the program makes the window, the hidden link gets its caption after
    // the first paint; the menu's command before that opens the site then,
    // once.
    void websiteCommandBeforeTheFirstPaintOpensAfterIt()
    {
        TestForm tf({.finishStartup = false});
        TPelmarForm& form = *tf.form;
        QVERIFY(form.Website->URL_Caption().isEmpty());
        form.GotoQuillfensWebsite1Click();
        // Lets pending events run while the window is still not shown, to prove that they alone
        // neither set the caption nor open the site.
        QCoreApplication::processEvents();
        QVERIFY(shell.opened.isEmpty());
        QVERIFY(form.Website->URL_Caption().isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(shell.opened, QStringList{QuillfenWebsite});
        QCOMPARE(form.Website->URL_Caption(), QuillfenWebsite);
        // Gives a second, unwanted opening time to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(shell.opened.size(), 1);
    }

    void everyWebsiteLabelShowsTheMakersSite()
    {
        // The other checks compare against this same constant, so its scheme has to be tested on
        // its own.
        QVERIFY(QuillfenWebsite.startsWith(QStringLiteral("http://")));
        TAbout about;
        TEndOfGame over;
        TestForm tf;
        const std::tuple<TLink*, QPoint> links[] = {{about.Website, QPoint(176, 103)}, {over.Website, QPoint(188, 223)},
            {tf.form->Website, QPoint(136, 15)}};
        for (const auto& [l, at] : links) {
            QCOMPARE(l->URL_Caption(), QuillfenWebsite);
            QVERIFY(l->URL.isEmpty());
            QCOMPARE(l->pos(), at);
            QCOMPARE(l->FontColor(), Blue);
            QCOMPARE(l->ActiveColor, Red);
        }
        // Only the two dialogs' links are clicked here, hence two entries; the form's hidden link
        // has its own test above.
        about.Website->Click();
        over.Website->Click();
        QCOMPARE(shell.opened, (QStringList{QuillfenWebsite, QuillfenWebsite}));
    }

    // --- the desktop's opener --------------------------------------------------------------
    void desktopOpenerPassesTheAddressAsOneArgument()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString script = dir.filePath(QStringLiteral("opener.sh"));
        {
            // The inner block closes the file before the script is started: that flushes it, and a
            // system may refuse to run a program that is still open for writing.
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Writes the number of arguments and then each one in brackets. The output grows under
            // another name and is moved at the end, so once args exists it is complete.
            f.write("#!/bin/sh\n"
                    "out=\"$(dirname \"$0\")/args\"\n"
                    "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                    "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.part\"; done\n"
                    "mv \"$out.part\" \"$out\"\n");
        }
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // Holds a blank and characters that a shell would act on. Passed through a shell, the
        // address would be split or its touch commands run; as one argument it arrives unchanged.
        // The single arg() fills both %1 marks.
        const QString address = QStringLiteral("http://q.example/a b?x=1&y=$(touch %1/pwned);`touch %1/pwned2`|cat")
                                    .arg(dir.path());
        platform::DesktopShell opener(script);
        opener.Open(address);

        const QString args = dir.filePath(QStringLiteral("args"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 20000); // waits for the started program only
        QFile f(args);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), "1\n[" + address + "]\n");
        // These files would exist only if one of the touch commands in the address had been run.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned2"))));
    }

    void desktopOpenerWithoutAProgramIsSilent()
    {
        platform::DesktopShell opener(QStringLiteral("/nonexistent/no-such-opener"));
        opener.Open(QuillfenWebsite); // returns at once, reports nothing
        // Getting this far is the whole test: a missing program must neither throw nor stop the
        // caller.
        QVERIFY(true);
    }

    void theGameUsesTheDesktopOpenerByDefault()
    {
        // init has installed the fake, so it must be removed before the default can be seen. The
        // cast gives null if Shell() returns another kind of opener.
        platform::SetShell(nullptr);
        QVERIFY(dynamic_cast<platform::DesktopShell*>(&platform::Shell()) != nullptr);
        platform::SetShell(&shell);
        QCOMPARE(&platform::Shell(), static_cast<platform::ShellOpener*>(&shell));
    }
};

// Provides main() with the application object that the widgets need. The .moc include has to
// follow the class, since Q_OBJECT is used in a source file here.
QTEST_MAIN(TestLink)
#include "test_link.moc"
