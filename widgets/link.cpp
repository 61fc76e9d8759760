#include "widgets/link.h"

TLink::TLink(QWidget* owner) : QLabel(owner) {}

void TLink::Click() {}
