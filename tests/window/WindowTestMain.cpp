// Runs one registered test class (window_tests ClassName [Qt Test options]) or, without a class
// name, all of them.

#include "Startup.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PrepareApplication();

    std::vector<char *> args(argv, argv + argc);
    std::vector<std::string> classes;
    if (args.size() > 1 && TestRegistry().count(args[1])) {
        classes.push_back(args[1]);
        args.erase(args.begin() + 1);
    } else {
        for (const auto &[name, factory] : TestRegistry())
            classes.push_back(name);
    }

    int failures = 0;
    for (const std::string &name : classes) {
        const std::unique_ptr<QObject> test = TestRegistry().at(name)();
        failures += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
    }
    return failures == 0 ? 0 : 1;
}
