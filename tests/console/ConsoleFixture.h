#pragma once
// A main dialog on a FakeControl, in a temporary working folder, with a fixed
// report clock, an answerer for every dialog, the call trace outside page
// refreshes, and the page refreshes themselves.

#include "FakeControl.h"
#include "MainDialog.h"
#include "PageHost.h"
#include "TestAnswerer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

namespace dispid = control::dispid;
using control::CallKind;

// "Get Name", "Put Name=value", "Call Name(args)" for the ids the console uses.
std::string describeCall(const control::CallRecord& record);

class ConsoleFixture : public ::testing::Test {
protected:
    static constexpr const char* kStamp = "12:00:00\t";

    void SetUp() override;
    void TearDown() override;

    void writeNames(const std::string& xml);
    console::MainDialog& make();

    // Whole entries without their time stamp, e.g. "Open:\tSucceeded!".
    std::vector<std::string> entries() const;
    // Only the entries whose name is one of names.
    std::vector<std::string> entriesNamed(std::initializer_list<std::string> names) const;
    static std::string entry(const std::string& name, const std::string& text) {
        return std::string(kStamp) + name + ":\t" + text + "\r\n";
    }
    // Calls outside page refreshes, described; puts and methods only unless gets.
    std::vector<std::string> calls(bool withGets = false) const;
    // The same with "Refresh" where each page refresh started.
    std::vector<std::string> timeline() const;
    void clearRecords();

    static constexpr control::DispId kRefreshMarker = -1;

    QTemporaryDir m_dir;
    QString m_oldCwd;
    FakeControl fake;
    TestAnswerer answerer;
    std::unique_ptr<console::MainDialog> dialog;
    std::vector<control::CallRecord> trace;
    std::vector<bool> refreshes; // one per page refresh: on behalf of an event?
    int m_refreshDepth = 0;
};

} // namespace korvane::testing
