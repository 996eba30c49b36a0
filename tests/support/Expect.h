#pragma once

#include "RunTask.h"

#include <QTest>

#include <optional>

// Runs the task and returns the error of type E it fails with; fails the test (and returns no
// value) when it succeeds or fails otherwise.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        QTest::qFail(qPrintable(QStringLiteral("failed with another error: %1").arg(QString::fromUtf8(other.what()))),
            __FILE__, __LINE__);
        return std::nullopt;
    }
    QTest::qFail("the task succeeded", __FILE__, __LINE__);
    return std::nullopt;
}
