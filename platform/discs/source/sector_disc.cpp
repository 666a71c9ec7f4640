// A disc of sectors (see sector_disc.h): the interface alone.
#include "platform/discs/source/sector_disc.h"

SectorDisc::~SectorDisc() = default;
