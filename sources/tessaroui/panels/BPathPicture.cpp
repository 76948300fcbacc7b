// BPath's picture reading lives with the front end's pictures: the file layer
// does not link the windowing layer.

#include "formats/files/BPath.h"
#include "gp/FileStream.h"
#include "uia/Picture.h"

bool BPath::ReadPicture(OV::UIA::Picture* picture, bool stretch) const
{
    if (picture == nullptr) return false;
    std::unique_ptr<OV::GP::FileStream> stream = OpenReadStream();
    if (stream == nullptr) return false;
    // An undecodable file still gives the picture its id: an empty picture.
    picture->load(*stream, false);
    if (stretch) {
        picture->setHorizontalSlicing(true);
        picture->setLeftMargin(picture->width() - 1);
    }
    return true;
}
