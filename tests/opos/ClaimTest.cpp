// Two processes contending for one reader: the second waits out its timeout,
// and a holder that dies (here: killed) never blocks the reader.

#include "OposTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace korvane::opos::testing {
namespace {

TEST(Claim, ExclusiveAcrossProcessesAndFreedWhenTheHolderDies) {
    useTestLockDirectory();
    QProcess holder;
    holder.start(QStringLiteral(KORVANE_CLAIM_HOLDER), {QStringLiteral("SimSecureAES")});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("claimed"));

    Device d;
    ASSERT_EQ(d.msr.Open("SimSecureAES"), OPOS_SUCCESS);
    EXPECT_EQ(d.msr.Claim(100), OPOS_E_TIMEOUT);
    EXPECT_EQ(d.msr.GetResultCode(), OPOS_E_TIMEOUT);
    EXPECT_FALSE(d.msr.GetClaimed());
    // Another reader is not affected.
    Device other;
    ASSERT_EQ(other.msr.Open("SimMSR"), OPOS_SUCCESS);
    EXPECT_EQ(other.msr.Claim(0), OPOS_SUCCESS);

    holder.kill(); // no clean release: the kernel drops the lock
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(d.msr.Claim(100), OPOS_SUCCESS);
    EXPECT_TRUE(d.msr.GetClaimed());
}

} // namespace
} // namespace korvane::opos::testing
