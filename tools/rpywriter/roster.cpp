/*
 * Builds the driver list of a scenario from one random generator seeded by the scenario, so equal
 * scenarios give equal rosters. Entries come out in index order: pace car, cars, spectator. Each
 * car takes its draws in turn, so whatever changes the number of draws for one car shifts the
 * values of the later ones.
 */
#include "tools/rpywriter/roster.h"

#include <algorithm>
#include <array>
#include <set>

#include "tools/rpywriter/splitmix.h"

namespace stewdesk::rpywriter {
namespace {

constexpr std::array<const char*, 24> kFirst = {
    "Alex", "Bruna", "Chen", "Dana", "Emil", "Farah", "Goran", "Hana", "Ivo", "Jana", "Kofi", "Lena",
    "Mateo", "Nora", "Oskar", "Priya", "Quinn", "Rosa", "Sami", "Tove", "Uma", "Viktor", "Wen", "Yara"};
constexpr std::array<const char*, 24> kLast = {
    "Almeida", "Berg", "Castillo", "Dubois", "Eriksen", "Fischer", "Garcia", "Horvat",
    "Ito", "Jensen", "Kowalski", "Lindqvist", "Moreau", "Novak", "Okafor", "Petrov",
    "Quist", "Rossi", "Sato", "Tanaka", "Ulrich", "Varga", "Weber", "Zhou"};

struct CarKind {
  const char* path;
  const char* abbrev;
  int64_t carID;
};
constexpr std::array<CarKind, 3> kCars = {{
    {"kvformula\\kv23", "KV23", 171},
    {"gt3\\stallion gt3", "STGT3", 188},
    {"gt3\\meridian gt3", "MRGT3", 194},
}};

}  // namespace

std::vector<RosterEntry> BuildRoster(const Scenario& sc) {
  SplitMix rng(sc.Seed ^ 0x5EED0F0A57E2ull);
  std::vector<RosterEntry> out;
  if (sc.PaceCar) {
    out.push_back({0, -1, "Pace Car", 0, 0, "safety pcporsche911cup", "PACE", 1, 11});
  }
  const int n = std::clamp(sc.Cars, 0, 62);
  std::set<int64_t> numbers;
  for (int k = 1; k <= n; k++) {
    RosterEntry d;
    d.CarIdx = k;
    d.CustID = sc.FirstCustID + k - 1;
    // A given name draws nothing from the generator, while a generated one takes two draws.
    if (static_cast<size_t>(k - 1) < sc.Names.size()) {
      d.Name = sc.Names[static_cast<size_t>(k - 1)];
    } else {
      d.Name = std::string(kFirst[rng.Next() % kFirst.size()]) + " " + kLast[rng.Next() % kLast.size()];
    }
    d.KvScore = rng.Range(1200, 5200);
    // Redraws until the number is unused; with at most 62 cars and numbers up to 999, free ones
    // remain.
    do {
      d.CarNumber = rng.Range(1, 999);
    } while (!numbers.insert(d.CarNumber).second);
    // Car 1 takes entry 1, car 2 entry 2 and car 3 entry 0, so car 1 gets ClassID 4000 + 188 =
    // 4188.
    const CarKind& car = kCars[static_cast<size_t>(k) % kCars.size()];
    d.CarPath = car.path;
    d.AbbrevName = car.abbrev;
    d.CarID = car.carID;
    d.ClassID = 4000 + car.carID;
    out.push_back(std::move(d));
  }
  // Index 63 lies above the highest car index, 62, and the customer id above the cars' last,
  // FirstCustID + 61.
  if (sc.Spectator) out.push_back({63, sc.FirstCustID + 900, "Spectator Sam", 0, 0, "", "", 0, 0});
  return out;
}

}  // namespace stewdesk::rpywriter
