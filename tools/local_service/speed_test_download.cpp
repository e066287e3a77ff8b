/*
 * Turns a description of a test download into a streamed response. The static makers start from
 * the defaults and set just the fields their case needs; answer() combines those with the length
 * the client asked for.
 */
#include "speed_test_download.h"

#include <algorithm>

SpeedTestDownload SpeedTestDownload::sized(qint64 bytes) {
    SpeedTestDownload download;
    download.bytes = bytes;
    return download;
}

SpeedTestDownload SpeedTestDownload::trickle(qint64 bytes, qint64 chunkBytes, int intervalMs) {
    SpeedTestDownload download = sized(bytes);
    download.chunkBytes = chunkBytes;
    download.intervalMs = intervalMs;
    return download;
}

SpeedTestDownload SpeedTestDownload::withStatus(int status) {
    SpeedTestDownload download;
    download.status = status;
    return download;
}

SpeedTestDownload SpeedTestDownload::dropped(qint64 announced, qint64 sent) {
    SpeedTestDownload download = sized(announced);
    download.dropAfter = sent;
    return download;
}

SpeedTestDownload SpeedTestDownload::endlessBody(qint64 chunkBytes, int intervalMs) {
    SpeedTestDownload download;
    download.endless = true;
    download.chunkBytes = chunkBytes;
    download.intervalMs = intervalMs;
    return download;
}

LocalResponse SpeedTestDownload::answer(qint64 requested) const {
    LocalBodyStream stream;
    stream.chunkBytes = chunkBytes;
    stream.intervalMs = intervalMs;
    if (!endless) {
        const qint64 length = bytes.value_or(requested);
        stream.contentLength = length;
        // A dropped body announces more than it sends: dropped(1000, 300) gives a content length
        // of 1000 but 300 bytes. The minimum keeps the sent part within the announced length.
        stream.bytes = dropAfter ? std::min(*dropAfter, length) : length;
    }
    LocalResponse response = LocalResponse::streamed(status, stream, "application/octet-stream");
    // The last index is the length minus 1, so an endless or empty body gets no range. 1000 bytes
    // given for 5000 asked read "bytes 0-999/5000".
    if (status == 206 && stream.contentLength && *stream.contentLength > 0)
        response.headers.append({"Content-Range", "bytes 0-" + QByteArray::number(*stream.contentLength - 1) +
                                                      "/" + QByteArray::number(requested)});
    return response;
}
