// Renders the reception window for the documentation, without a display: a day of a flawed
// receiver played in virtual time, then one picture. Run by tools/screenshot --reception.

#include "NoisyReception.h"
#include "ReceptionForm.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    const TReceptionFigures figures = NoisyReceptionFigures(24.5);
    TReceptionForm form([&figures] { return std::optional<TReceptionFigures>(figures); });
    form.OnStartAfresh = [] {}; // as in the program, where a port is in use
    form.show();
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
