#include "FormFixture.h"

#include "PortComboBox.h"

#include <QAbstractItemView>
#include <QTest>

TFormFixture::TFormFixture(QStringList systemPorts) : SystemPorts(std::move(systemPorts)) {
    Form = std::make_unique<TMainForm>(
        TMainFormServices{Fake.Platform(), [this] { return SystemPorts; }});
}

void TFormFixture::ShowActive() {
    Form->show();
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

void TFormFixture::ChoosePort(const QString &item) {
    TPortComboBox *box = Form->cbPort;
    box->showPopup();
    QAbstractItemView *list = box->view();
    const int row = box->findText(item);
    QVERIFY2(row >= 0, qPrintable(item));
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(box->currentText(), item);
}

QStringList TFormFixture::PortItems() const {
    QStringList items;
    for (int i = 0; i < Form->cbPort->count(); ++i)
        items.append(Form->cbPort->itemText(i));
    return items;
}
