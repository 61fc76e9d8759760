// Build step: turns a picture of resources/pictures/ into the form the game
// embeds, its pixels ready to use (platform/toolkit/resources.h, "Packed
// pictures"), so that the program decodes no PNG before its window shows.
//   pelmar-pack-picture <in.png> <out.px>
#include "platform/toolkit/resources.h"

#include <QFile>
#include <QImage>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelmar-pack-picture <in.png> <out.px>\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "pelmar-pack-picture: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray packed = platform::PackPicture(picture);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(packed) != packed.size()) {
        std::fprintf(stderr, "pelmar-pack-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
