#pragma once

#include <QString>

#include <functional>
#include <vector>

class LocalService;
class ZelmoVpnApp;

// The local service the pictures are made against: the backend with its demo account signed in
// (its session kept in memory), the flag, geolocation and release services.
LocalService &screenService();

// One picture to render: a name and what to put on the root view (pages, dialogs, messages)
// once it has loaded its first page.
struct ScreenScene {
    QString name;
    std::function<void(ZelmoVpnApp &root)> build;
    // Scenes rendered in every accent as well (one screen is enough to see them).
    bool everyAccent = false;
};

// Every registered scene, in the order of registration within a file, files in link order.
const std::vector<ScreenScene> &screenScenes();

// Each screen's file adds its scenes with a registrar at namespace scope:
//   static const ScreenSceneRegistrar registrar{{{"name", [](ZelmoVpnApp &root) {...}}}};
struct ScreenSceneRegistrar {
    explicit ScreenSceneRegistrar(std::vector<ScreenScene> scenes);
};
