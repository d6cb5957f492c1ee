// Raster operations, the blits the contract passes over and character widths.
#include "svg_host.h"

namespace wmfs::svg {

void SvgHost::OnRasterOp(uint32_t, uint32_t, const void *) {}
void SvgHost::OnBitmap(uint32_t, uint32_t, const void *) {}
void SvgHost::OnExtendedText(uint32_t, uint32_t, const void *) {}

} // namespace wmfs::svg
