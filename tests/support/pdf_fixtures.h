#pragma once
#include <QByteArray>
