#pragma once
// The control interface of the simulated instrument: what the person at the instrument does
// (reboot it, put something in the holder) and the faults a tester asks for, one command per
// line. Used by the jxr-sim program on its standard input and by anything that drives an Engine.
//
//   reboot                      power-cycle: the next SETRC is answered
//   holder empty                an empty sample bottle (true PQ 0)
//   holder standard             the 750 PQ standard
//   holder sample <pq>          a sample with true PQ <pq>
//   holder auto                 whatever the station asks for (demonstration rule)
//   fault <kind> [count]        silence | garbage | cut | split | none; count: next replies only
//   fault delay <ms> [count]    replies after an extra pause of <ms>
//   record <record>             the stored calibration record, e.g. +00100+01000
//   zero <counts>               the sensor's zero offset
//   gain <counts per PQ>        the sensor's gain
//   fast on|off                 no pacing / the line's real pace
//   measure <ms>                how long a reading takes before its reply starts
//   status                      one line of state
//   help                        this list
//   quit                        end the program

#include <string>
#include <string_view>

#include "jxrsim/engine.h"

namespace jxrsim {

struct ControlResult {
    bool ok = true;     // false: the line was not understood, nothing changed
    bool quit = false;  // the line asked to end the program
    std::string reply;  // one line for the person at the controls
};

ControlResult run_control(Engine& engine, std::string_view line);
std::string control_help();

}  // namespace jxrsim
