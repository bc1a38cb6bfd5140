#pragma once
// What the ad subsystem installs in the menu's weapon store: the store's equip button ends by
// showing an interstitial, through the ad manager's single instance when there is one (nothing
// when there is none, as in the store's own tests or a menu opened without the start-up scene).
// The manager installs it when it becomes the single instance, so the store never includes an
// ads header.
namespace fl {

void installStoreHooks();

}  // namespace fl
