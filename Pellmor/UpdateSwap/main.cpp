// orvane-update-swap: the swap helper program an application may ship and
// name in its helper swap strategy.
#include "UpdateSwap.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return orvane::pellmor::UpdateSwap::run(arguments);
}
