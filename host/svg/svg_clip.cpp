// Clipping, saved states, viewports and region fills from the extension.
#include "svg_host.h"

namespace wmfs::svg {

void SvgHost::OnClip(uint32_t, uint32_t, const void *) {}
void SvgHost::OnSavedState(uint32_t, uint32_t, const void *) {}
void SvgHost::OnMapping(uint32_t, uint32_t, const void *) {}
void SvgHost::OnFill(uint32_t, uint32_t, const void *) {}

} // namespace wmfs::svg
