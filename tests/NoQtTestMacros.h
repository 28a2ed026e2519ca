#pragma once
// Force-included into every test source. Qt's checking macros report to Qt's own test
// logger and return from the test body, so inside GoogleTest a failed or timed-out check
// leaves the test green. Wait with ASSERT_TRUE(QTest::qWaitFor(...)) and check with
// GoogleTest's macros. Qt's definitions come first: the poison forbids only their use.
// As a system header, poisoning macros that already exist draws no warning.
#pragma GCC system_header
#include <QtTest/qtestcase.h>

#pragma GCC poison QTRY_VERIFY QTRY_VERIFY2 QTRY_VERIFY_WITH_TIMEOUT QTRY_VERIFY2_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE QTRY_COMPARE_WITH_TIMEOUT QTRY_COMPARE_EQ QTRY_COMPARE_EQ_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_NE QTRY_COMPARE_NE_WITH_TIMEOUT QTRY_COMPARE_LT QTRY_COMPARE_LT_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_LE QTRY_COMPARE_LE_WITH_TIMEOUT QTRY_COMPARE_GT QTRY_COMPARE_GT_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_GE QTRY_COMPARE_GE_WITH_TIMEOUT
#pragma GCC poison QVERIFY QVERIFY2 QCOMPARE QCOMPARE_EQ QCOMPARE_NE QCOMPARE_LT QCOMPARE_LE QCOMPARE_GT
#pragma GCC poison QCOMPARE_GE QFAIL QSKIP QEXPECT_FAIL QVERIFY_THROWS_EXCEPTION QVERIFY_THROWS_NO_EXCEPTION
