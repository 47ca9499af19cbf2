// Wiring the advertising controller into the device: its two networks over the advertising
// service (the account service's address of an online run, or the one --service names), the
// seams of the intro scene, the game scene and the table, the reward credit through the
// backend account, and the table's pause while a full-window advertisement covers it. Without
// a service every advertisement is a no-fill and nothing waits for one.
#pragma once

#include <string>

namespace mindi {

class AppContext;
class Node;
struct Options;

// The networks for this run; before the first scene loads.
void installAdvertising(AppContext& ctx, const Options& options);
// The controller among the objects every first scene brings (a later copy removes itself).
void addAdvertisingController(Node& root);
// Advertising requests whose answers have not arrived yet.
int advertisingRequestsPending(AppContext& ctx);
void removeAdvertising(AppContext& ctx);

} // namespace mindi
