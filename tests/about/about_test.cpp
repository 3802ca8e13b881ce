// The About window: version line, title, the maker's notice, OK by Enter and Esc.
#include <QLabel>

#include "about/about.h"
#include "about/about_text.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"

namespace vvc {
namespace {

TEST(AboutText, VersionLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"2.1.0", "Version 2.1.0"}, {"02.01.000", "Version 2.1.0"}, {"3", "Version 3.0.0"}, {"10.20.30.4", "Version 10.20.30"},
    };
    for (const auto& [version, line] : cases) EXPECT_EQ(AboutVersionText(version), line) << version;
    EXPECT_EQ(AboutVersionText(), "Version 2.1.0");
}

TEST(AboutText, NoticeHasFiveLinesJoinedByCrLf) {
    const std::string notice = MakersNotice();
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Splits on each CR LF pair; the last piece after the final pair is pushed below, so four
    // pairs give five lines.
    for (std::size_t at; (at = notice.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(notice.substr(from, at - from));
    lines.push_back(notice.substr(from));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[3].empty());
    for (int i : {0, 1, 2, 4}) EXPECT_FALSE(lines[i].empty()) << i;
    // The first LF must sit one place after the first CR LF pair's start, so the text has no bare
    // LF before that pair.
    EXPECT_EQ(notice.find('\n', 0) , notice.find("\r\n") + 1) << "no LF without its CR";
}

class AboutWindowFlow : public test::FlowTest {};

// Another open window, so closing About does not end the program.
class Keeper : public gui::Form {
public:
    explicit Keeper(gui::Forms& forms) : Form(forms) {}
};

TEST_F(AboutWindowFlow, FillsItsLabelsAndClosesWithEnterOrEsc) {
    // Each round opens a fresh About window and closes it with one key: Return, Esc, then keypad
    // Enter.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        forms->show<Keeper>();
        gui::AboutWindow& about = forms->show<gui::AboutWindow>();
        EXPECT_EQ(about.windowTitle(), "Varnook Velquist Client");
        EXPECT_EQ(about.versionLabel->text(), "Version 2.1.0");
        EXPECT_EQ(about.titleLabel->text(), "Varnook Velquist Client");
        // Four line breaks are the five notice lines shown in one label.
        EXPECT_EQ(about.descriptionLabel->text().count(QLatin1Char('\n')), 4);
        EXPECT_EQ(about.okButton->accessibleName(), "OK");
        QTest::keyClick(&about, key);
        settle();
        EXPECT_EQ(forms->find<gui::AboutWindow>(), nullptr) << key;
    }
    // The Keeper windows stay open, so closing About never ends the program.
    EXPECT_FALSE(endedWith);
}

}  // namespace
}  // namespace vvc
