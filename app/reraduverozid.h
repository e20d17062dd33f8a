/*
 * Declares a main window with the plain behaviour of QMainWindow.
 */
#pragma once
#include <QMainWindow>
namespace celanto {
class RERAduverozid : public QMainWindow {
    Q_OBJECT
public:
    explicit RERAduverozid(QWidget* parent = nullptr) : QMainWindow(parent) {}
};
}  // namespace celanto
