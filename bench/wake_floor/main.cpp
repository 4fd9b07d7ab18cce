// The least a Qt window can spend on one tick a second, on this machine: a window of the tool's
// size with an edit and a status bar label, and one precise timer. MODE says what the tick does:
//   none     no timer at all
//   wake     the timer fires and does nothing
//   format   it formats the time of day (QLocale, the system's long format)
//   label    it sets a new text in the status bar label, which is repainted and sent to the display
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString mode = qEnvironmentVariable("MODE", QStringLiteral("label"));
    QMainWindow window;
    window.setCentralWidget(new QLineEdit(&window));
    auto *label = new QLabel(QStringLiteral("clock"));
    // A fixed size, as the tool's panels have on screen: a new text lays nothing out again.
    label->setFixedSize(200, 17);
    window.statusBar()->addWidget(label);
    window.resize(735, 628);
    window.show();

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000);
    int ticks = 0;
    QString formatted;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (mode == QLatin1String("format"))
            formatted = QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
        else if (mode == QLatin1String("label"))
            label->setText(QString::number(ticks));
    });
    if (mode != QLatin1String("none"))
        timer.start();
    return QApplication::exec();
}
