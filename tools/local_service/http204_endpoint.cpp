/*
 * Turns the selected answer into a 204 without a body or a 200 streamed in pieces of 8 bytes.
 */
#include "http204_endpoint.h"

LocalResponse Http204Endpoint::respond() const {
    LocalBodyStream stream;
    stream.chunkBytes = sentBytes;
    switch (answer) {
    case Answer::noContent: {
        LocalResponse response = LocalResponse::raw(204, {}, {});
        response.keepAlive = !closeConnection;
        return response;
    }
    case Answer::withoutLength:
        // Two pieces, 16 bytes in all, with contentLength left untouched.
        stream.bytes = 2 * sentBytes;
        break;
    case Answer::closedEarly:
        // The client is left 56 bytes short of the 64 announced.
        stream.contentLength = announcedBytes;
        stream.bytes = sentBytes;
        break;
    case Answer::stalledBody:
        // An endless body whose second piece comes after a minute.
        stream.contentLength = announcedBytes;
        stream.intervalMs = 60000;
        break;
    }
    return LocalResponse::streamed(200, stream, "text/plain");
}
