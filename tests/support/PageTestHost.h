#pragma once
// The real pages, refresh order and property switches over a FakeControl (or
// another control object), with a host that records the report instead of
// showing it. Tests that link it link korvane_pages.

#include "FakeControl.h"
#include "OposCodes.h"
#include "PageHost.h"
#include "PageSet.h"
#include "PropertySwitch.h"

#include <QTabWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

struct ResultLine {
    std::string name;
    int32_t result;
    int32_t extended;
    bool operator==(const ResultLine&) const = default;
};

class PageTestHost : public pages::PageHost {
public:
    // Over the built-in fake, or over another control object (not owned).
    explicit PageTestHost(control::ControlObject* object = nullptr)
        : m_binding(object != nullptr ? object : &fake) {}

    control::COPOSMSR1& control() override { return m_binding; }
    QWidget* hostWidget() override { return nullptr; }
    void reportLine(const std::string& name, const std::string& text) override {
        reports.emplace_back(name, text);
    }
    void resultLine(const std::string& name, int32_t result, int32_t extended) override {
        results.push_back({name, result, extended});
    }
    int32_t propertySwitch(pages::Switch which, int32_t value) override {
        return pages::switchProperty(*this, which, value, [this] {
            ++refreshes;
            if (refreshPages)
                refreshPages();
        });
    }
    bool openedFlag() const override { return opened; }

    FakeControl fake;
    bool opened = true;
    int refreshes = 0; // by the switches
    std::function<void()> refreshPages;
    std::vector<std::pair<std::string, std::string>> reports;
    std::vector<ResultLine> results;

private:
    control::COPOSMSR1 m_binding;
};

// The pages as the console builds them; the switches refresh them all.
class PageTabs {
public:
    explicit PageTabs(PageTestHost& host) : m_host(host), m_set(host, m_tabs) {
        host.refreshPages = [this] { m_set.refresh(pages::RefreshReason::Update); };
    }
    ~PageTabs() { m_host.refreshPages = nullptr; }

    template <class P> P* page() const { return m_set.page<P>(); }
    void refresh(pages::RefreshReason reason) { m_set.refresh(reason); }
    pages::PageSet& set() { return m_set; }

private:
    PageTestHost& m_host;
    QTabWidget m_tabs;
    pages::PageSet m_set;
};

// A single page's part of a pass, for tests of one page.
inline constexpr pages::RefreshContext kCardUpdate{pages::RefreshReason::Update,
                                                   pages::RefreshPhase::Card};
inline constexpr pages::RefreshContext kCardInput{pages::RefreshReason::Input,
                                                  pages::RefreshPhase::Card};
inline constexpr pages::RefreshContext kCardRelease{pages::RefreshReason::Release,
                                                    pages::RefreshPhase::Card};

// The properties read, in order, ResultCode left out.
inline std::vector<control::DispId> propertyReads(const FakeControl& fake) {
    std::vector<control::DispId> ids;
    for (const auto& call : fake.calls()) {
        if (call.kind == control::CallKind::PropertyGet && call.id != control::dispid::ResultCode)
            ids.push_back(call.id);
    }
    return ids;
}

} // namespace korvane::testing
