#pragma once

// What every tunnel service is; the operations belong to the platform's own service.
class VpnService {
public:
    virtual ~VpnService() = default;
};
