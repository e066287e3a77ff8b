#include "core/vpn/first_containing.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr qsizetype kNone = std::numeric_limits<qsizetype>::max();

// The words as one automaton (Aho and Corasick): a tree of their prefixes, and from each node a
// link to the longest suffix of its text that is also a node. Reading a text moves through the
// nodes; every word that ends at a position is a node on the link chain from where it stands.
class Automaton {
public:
    explicit Automaton(const QList<QString> &words) {
        _nodes.push_back({});
        ends.reserve(words.size());
        for (const QString &word : words)
            ends.append(_insert(word));
        _link();
    }

    // Marks every node the texts reach with the first text that reached it, then hands the mark
    // on down the link chains: a word is in a text when a node it is a suffix of was reached.
    void read(const QList<QString> &texts) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            int state = 0;
            for (const QChar c : texts[i]) {
                state = _step(state, c.unicode());
                if (_nodes[size_t(state)].first == kNone)
                    _nodes[size_t(state)].first = i;
            }
        }
        for (auto node = _order.rbegin(); node != _order.rend(); ++node) {
            Node &n = _nodes[size_t(*node)];
            qsizetype &suffix = _nodes[size_t(n.link)].first;
            suffix = std::min(suffix, n.first);
        }
        // The empty word ends at the root, in every text.
        if (!texts.isEmpty())
            _nodes[0].first = 0;
    }

    qsizetype firstOf(int node) const { return _nodes[size_t(node)].first; }

    QList<int> ends;

private:
    struct Node {
        int link = 0;
        qsizetype first = kNone;
    };

    static quint64 edge(int node, char16_t c) { return (quint64(quint32(node)) << 16) | c; }

    int _child(int node, char16_t c) const { return _edges.value(edge(node, c), -1); }

    int _insert(const QString &word) {
        int node = 0;
        for (const QChar c : word) {
            int next = _child(node, c.unicode());
            if (next < 0) {
                next = int(_nodes.size());
                _nodes.push_back({});
                _edges.insert(edge(node, c.unicode()), next);
                _children.push_back({node, c.unicode(), next});
            }
            node = next;
        }
        return node;
    }

    // The links, breadth first, so a node's link is set before its children need it.
    void _link() {
        std::vector<std::vector<std::pair<char16_t, int>>> childrenOf(_nodes.size());
        for (const Edge &e : _children)
            childrenOf[size_t(e.from)].push_back({e.c, e.to});
        _order.reserve(_nodes.size());
        std::vector<int> queue{0};
        for (size_t head = 0; head < queue.size(); ++head) {
            const int node = queue[head];
            _order.push_back(node);
            for (const auto &[c, child] : childrenOf[size_t(node)]) {
                _nodes[size_t(child)].link = node == 0 ? 0 : _step(_nodes[size_t(node)].link, c);
                queue.push_back(child);
            }
        }
    }

    int _step(int state, char16_t c) const {
        for (;;) {
            const int next = _child(state, c);
            if (next >= 0)
                return next;
            if (state == 0)
                return 0;
            state = _nodes[size_t(state)].link;
        }
    }

    struct Edge {
        int from;
        char16_t c;
        int to;
    };

    std::vector<Node> _nodes;
    QHash<quint64, int> _edges;
    std::vector<Edge> _children;
    std::vector<int> _order;
};

} // namespace

namespace firstContaining {

QList<qsizetype> find(const QList<QString> &texts, const QList<QString> &words) {
    Automaton automaton(words);
    automaton.read(texts);
    QList<qsizetype> result;
    result.reserve(words.size());
    for (const int end : std::as_const(automaton.ends)) {
        const qsizetype first = automaton.firstOf(end);
        result.append(first == kNone ? -1 : first);
    }
    return result;
}

} // namespace firstContaining
