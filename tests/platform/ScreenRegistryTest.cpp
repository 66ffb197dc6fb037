/*
 * Checks how a registry builds a screen from two halves registered under one name, a layout and
 * its components, and how it takes the screen down again. Open removes the shown screen, asks the
 * host for a page, runs the layout on it and then builds the components on the finished elements.
 * Closing goes the other way, components before page. The host, the layouts and the components
 * write into one shared event list, so a single comparison fixes the order across them.
 */
#include "platform/ScreenRegistry.h"
#include "platform/sim/HeadlessScreenHost.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavorin {
namespace {

using Events = std::vector<std::string>;

// A headless host that writes what it is asked into the test's event list.
class LoggingHost final : public ScreenHost {
public:
    LoggingHost(Scheduler& clock, Events& events) : inner_(clock, ElementSet::Lookup::LayoutOnly), events_(events) {}
    ScreenPage& NewPage(std::string_view name) override {
        // Written before the call is passed on, so the entry stands ahead of whatever happens on
        // the page.
        events_.push_back("page " + std::string(name));
        return inner_.NewPage(name);
    }
    void ClosePage() override {
        // The name is taken while the page is still shown, since it comes from the page that is
        // about to close.
        events_.push_back("close " + inner_.Shown()->Name());
        inner_.ClosePage();
    }

private:
    HeadlessScreenHost inner_;
    Events& events_;
};

// Components that note their life in the event list and wire the layout's button.
class Probe final : public ScreenComponents {
public:
    Probe(Screen& screen, Events& events) : screen_(screen), events_(events) {
        // Records whether the layout's button already exists at this moment, which shows that the
        // layout ran first.
        events_.push_back("components " + screen.Name() + (screen.Has("Play") ? " on its layout" : " without it"));
        // The handler holds a pointer to this object, so the button must not be clicked once the
        // components are gone.
        screen.Button("Play").SetOnClick([this] { ++clicks; });
    }
    ~Probe() override {
        // The elements are still there while the components go.
        events_.push_back("~components " + screen_.Name() + (screen_.Has("Play") ? " on its layout" : " without it"));
    }
    int clicks = 0;

private:
    // Not owned. The screen must outlive its components, because the destructor still asks it for
    // its name and its elements.
    Screen& screen_;
    Events& events_;
};

// A second type of components, so that the tests can tell a lookup by the right type from one by
// the wrong type.
class Other final : public ScreenComponents {};

class ScreenRegistryTest : public ::testing::Test {
protected:
    // A screen with a title and a play button, and a probe on it.
    void AddScreen(const std::string& name) {
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on and fails
        // later, when it opens the screen.
        ASSERT_TRUE(registry.RegisterLayout(name, [this](ScreenPage& page) {
            events.push_back("layout " + page.Elements().Name());
            page.Elements().Add<TextElement>("Title").SetText(page.Elements().Name());
            page.Elements().Add<ButtonElement>("Play");
        }));
        ASSERT_TRUE(registry.RegisterComponents(name, [this](Screen& screen) {
            return std::make_unique<Probe>(screen, events);
        }));
    }

    // The order of these members matters: each one uses those above it, and they are destroyed
    // from the bottom up. The registry therefore goes first and can still close its screen through
    // the host, which still has the list to write to.
    ManualClock clock;
    Events events;
    LoggingHost host{clock, events};
    ScreenRegistry registry{host};
};

TEST_F(ScreenRegistryTest, OpeningAScreenBuildsItsLayoutThenItsComponentsOnIt) {
    AddScreen("MenuScene");
    ASSERT_TRUE(registry.Open("MenuScene"));
    EXPECT_EQ(events, (Events{"page MenuScene", "layout MenuScene", "components MenuScene on its layout"}));
    ASSERT_NE(registry.Current(), nullptr);
    EXPECT_EQ(registry.CurrentName(), "MenuScene");
    EXPECT_EQ(registry.Current()->Text("Title").Text(), "MenuScene");
    // Shown gives the current components if they have the requested type and null otherwise, as
    // the lookup of Other shows.
    Probe* probe = registry.Shown<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(registry.Shown<Other>(), nullptr);
    EXPECT_TRUE(registry.Current()->Button("Play").Click());
    EXPECT_EQ(probe->clicks, 1);
    // The lookups of the title and the button have succeeded, so none may be noted as missing.
    EXPECT_EQ(registry.Current()->MissingElements(), std::vector<std::string>{});
}

TEST_F(ScreenRegistryTest, OpeningTheNextScreenTearsDownTheShownOneComponentsFirst) {
    AddScreen("StartScene");
    AddScreen("MenuScene");
    ASSERT_TRUE(registry.Open("StartScene"));
    // Drops the entries of the first opening, so that only the change of screens is compared.
    events.clear();
    ASSERT_TRUE(registry.Open("MenuScene"));
    // The old screen is gone completely, page included, before the host is asked for a new one.
    EXPECT_EQ(events, (Events{"~components StartScene on its layout", "close StartScene", "page MenuScene",
                              "layout MenuScene", "components MenuScene on its layout"}));
    events.clear();
    registry.Close();
    EXPECT_EQ(events, (Events{"~components MenuScene on its layout", "close MenuScene"}));
    EXPECT_EQ(registry.Current(), nullptr);
    EXPECT_EQ(registry.CurrentName(), "");
    EXPECT_EQ(registry.Shown<Probe>(), nullptr);
    // A second close must add nothing, so the count stays at the two entries of the first.
    registry.Close();  // nothing shown: nothing to close
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ScreenRegistryTest, AScreenWithoutComponentsOpensOnItsLayoutAlone) {
    ASSERT_TRUE(registry.RegisterLayout("Webvieew", [](ScreenPage& page) { page.Elements().Add<TextElement>("Header"); }));
    ASSERT_TRUE(registry.Open("Webvieew"));
    EXPECT_TRUE(registry.Current()->Has("Header"));
    // The base type would match components of whatever kind, so null here means that there are
    // none, not that the type was wrong.
    EXPECT_EQ(registry.Shown<ScreenComponents>(), nullptr);
}

TEST_F(ScreenRegistryTest, RefusesToOpenWhatCannotBeOpenedAndKeepsTheShownScreen) {
    AddScreen("MenuScene");
    // Only one half is registered under this name, which is not enough to open it.
    ASSERT_TRUE(registry.RegisterComponents("HalfScene", [](Screen&) { return std::make_unique<Other>(); }));
    // A component that tries to open a screen while it is being built.
    Outcome nested;
    ASSERT_TRUE(registry.RegisterLayout("NestedScene", [](ScreenPage&) {}));
    ASSERT_TRUE(registry.RegisterComponents("NestedScene", [this, &nested](Screen&) {
        // NestedScene is only half built at this point. Opening another screen now would tear down
        // the page it stands on, so the registry refuses, and the outer opening still completes.
        nested = registry.Open("MenuScene");
        return std::make_unique<Other>();
    }));
    ASSERT_TRUE(registry.Open("NestedScene"));
    EXPECT_FALSE(nested);
    EXPECT_EQ(nested.error, "screen MenuScene opened while another is being built");
    EXPECT_EQ(registry.CurrentName(), "NestedScene");

    ASSERT_TRUE(registry.Open("MenuScene"));
    events.clear();
    struct Case {
        const char* name;
        const char* error;
    };
    // The empty name is treated like another unknown name, so its message simply ends after the
    // space.
    for (const Case& c : {Case{"Nowhere", "no screen named Nowhere"}, Case{"HalfScene", "screen HalfScene has no layout"},
                          Case{"", "no screen named "}}) {
        SCOPED_TRACE(c.name);
        // The refusal has to come before the teardown. If the registry closed the shown screen
        // first and looked up the name afterwards, a mistyped name would leave nothing on show.
        const Outcome outcome = registry.Open(c.name);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(registry.CurrentName(), "MenuScene");
        ASSERT_NE(registry.Shown<Probe>(), nullptr);
    }
    EXPECT_EQ(events, Events{}) << "nothing was torn down or built";
    // A name counts as known only when it has a layout; components alone do not make it so, and
    // Names leaves it out as well.
    EXPECT_FALSE(registry.Knows("HalfScene"));
    EXPECT_FALSE(registry.Knows("Nowhere"));
    EXPECT_EQ(registry.Names(), (std::vector<std::string>{"MenuScene", "NestedScene"}));
}

TEST_F(ScreenRegistryTest, RefusesANameTwiceForTheSameHalfAndKeepsTheFirst) {
    AddScreen("MenuScene");
    // Leaves an entry if it ever runs, so a replaced layout would show in the events compared at
    // the end.
    auto otherLayout = [this](ScreenPage&) { events.push_back("second layout"); };
    auto otherComponents = [](Screen&) { return std::make_unique<Other>(); };
    struct Case {
        const char* what;
        Outcome outcome;
        const char* error;
    };
    // The registrations happen here, while the array is filled, so each has been tried before the
    // first result is looked at.
    const Case cases[] = {
        {"layout again", registry.RegisterLayout("MenuScene", otherLayout), "screen MenuScene has a layout already"},
        {"components again", registry.RegisterComponents("MenuScene", otherComponents),
         "screen MenuScene has its components already"},
        {"layout without a name", registry.RegisterLayout("", otherLayout), "a screen needs a name"},
        {"components without a name", registry.RegisterComponents("", otherComponents), "a screen needs a name"},
        {"empty layout", registry.RegisterLayout("WheelScene", nullptr), "screen WheelScene: the layout builder is empty"},
        {"empty components", registry.RegisterComponents("WheelScene", nullptr),
         "screen WheelScene: the components builder is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.outcome);
        EXPECT_EQ(c.outcome.error, c.error);
    }
    // Both empty builders were refused without leaving a trace under this name.
    EXPECT_FALSE(registry.Knows("WheelScene"));
    ASSERT_TRUE(registry.Open("MenuScene"));
    // The first halves are still the ones in use: there is no entry from the second layout, and
    // the components are a Probe and not an Other.
    EXPECT_EQ(events, (Events{"page MenuScene", "layout MenuScene", "components MenuScene on its layout"}));
    EXPECT_NE(registry.Shown<Probe>(), nullptr);
}

TEST_F(ScreenRegistryTest, WithdrawnComponentsAreTornDownAndNoLongerBuilt) {
    AddScreen("StartScene");
    AddScreen("MenuScene");
    ASSERT_TRUE(registry.Open("MenuScene"));
    events.clear();
    registry.WithdrawComponents("StartScene");  // not shown: nothing closes
    EXPECT_EQ(events, Events{});
    // Withdrawing from the shown screen closes it whole, page included, and does not leave a bare
    // layout on show.
    registry.WithdrawComponents("MenuScene");
    EXPECT_EQ(events, (Events{"~components MenuScene on its layout", "close MenuScene"}));
    EXPECT_EQ(registry.Current(), nullptr);
    events.clear();
    // Only the components were withdrawn. The layout stays registered, so the screen still opens,
    // without a Probe.
    ASSERT_TRUE(registry.Open("StartScene"));
    EXPECT_EQ(events, (Events{"page StartScene", "layout StartScene"}));
    EXPECT_EQ(registry.Shown<Probe>(), nullptr);
    ASSERT_TRUE(registry.RegisterComponents("StartScene", [](Screen&) { return std::make_unique<Other>(); }))
        << "a withdrawn half may be registered again";
}

TEST_F(ScreenRegistryTest, TheRegistryTearsItsScreenDownWhenItGoes) {
    // A registry of its own, because the one in the fixture is destroyed only after the test body,
    // too late to compare the events.
    auto owned = std::make_unique<ScreenRegistry>(host);
    ASSERT_TRUE(owned->RegisterLayout("StartScene", [](ScreenPage& page) { page.Elements().Add<ButtonElement>("Play"); }));
    ASSERT_TRUE(owned->RegisterComponents("StartScene", [this](Screen& screen) {
        return std::make_unique<Probe>(screen, events);
    }));
    ASSERT_TRUE(owned->Open("StartScene"));
    events.clear();
    // No Close comes before this, so the teardown has to be done by the destructor, in the same
    // order as an ordinary close.
    owned.reset();
    EXPECT_EQ(events, (Events{"~components StartScene on its layout", "close StartScene"}));
}

}  // namespace
}  // namespace tavorin
