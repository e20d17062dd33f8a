// Window code may include widgets.
#include <QWidget>
