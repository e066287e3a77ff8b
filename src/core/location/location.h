#pragma once

#include <QString>

// Where the user is, and which source said so: "windows" for a fresh reading of the Windows
// location service, "windows-cache" for the saved reading, or the host name of the
// IP-geolocation service that answered.
struct Location {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    QString source;

    // Latitude within -90 to 90 and longitude within -180 to 180, bounds included; never a value
    // that is not a number.
    static bool isValidPosition(double latitude, double longitude) {
        return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
    }

    friend bool operator==(const Location &, const Location &) = default;
};
