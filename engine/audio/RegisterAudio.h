#pragma once

namespace sky {

/// Adds AudioSource to the component registry.
void RegisterAudioTypes();

}  // namespace sky
