#pragma once
// The row images of the hosts view (new, answering, silent), drawn once in two sizes.

#include <QIcon>

// `image` is a THostImage (9, 10, 11); any other number gives an empty icon.
QIcon HostImage(int image);
