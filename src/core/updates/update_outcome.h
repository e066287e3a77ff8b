#pragma once

// How a request to install an update ended.
enum class UpdateOutcome {
    installed,         // the verified installer has been started
    openedInBrowser,   // verification failed twice; the download address went to the browser
    failed,            // nothing was started or opened
    signatureRejected, // the installer's signature is not the expected signer's; final
};
