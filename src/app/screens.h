#pragma once
// Registers the factories of the working screens that this build contains with the screen registry.
void register_station_screens();
