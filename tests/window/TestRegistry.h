#pragma once

// The Qt Test classes of the window's test binary, each registered under its class name, which
// is also the name of its file and of its CTest test.

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

using TTestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::map<std::string, TTestFactory> &TestRegistry() {
    static std::map<std::string, TTestFactory> registry;
    return registry;
}

template <class T> struct TRegisterTest {
    explicit TRegisterTest(const char *name) {
        TestRegistry()[name] = [] { return std::make_unique<T>(); };
    }
};

#define REGISTER_TEST(Class) static const TRegisterTest<Class> registered##Class(#Class)
