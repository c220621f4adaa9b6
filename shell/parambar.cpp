#include "shell/parambar.h"

#include "shell/strings.h"
#include "sockets/commsocket.h"
#include "views/dialogunits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

void describe(QWidget *w, int id)
{
    // One id serves as the object name and as the key to both help texts.
    w->setObjectName(QString::number(id));
    w->setToolTip(CommandTip(id));
    w->setStatusTip(CommandPrompt(id));
}

QLineEdit *field(QWidget *parent, int id, bool digitsOnly)
{
    auto *edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignCenter);
    // The pattern sets no upper limit, so range checks are left to the caller. It restrains typing
    // only: setText can still put a sign into the field.
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), edit));
    describe(edit, id);
    return edit;
}

void label(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    PlaceDlu(l, x, y, w, h);
}

} // namespace

QSize CParamBar::sizeHint() const { return DluSize(379, 17); }
QSize CParamBar::minimumSizeHint() const { return DluSize(60, 17); }

CParamBar::CParamBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("105"));
    setFont(DialogFont());
    // The bar asks for its template's width but, like a docked bar, is clipped rather
    // than widening a 650-pixel window.
    setFixedHeight(DluSize(379, 17).height());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_pKind = new QComboBox(this);
    m_pKind->setEditable(true);
    m_pKind->setInsertPolicy(QComboBox::NoInsert);
    m_pKind->addItems({QStringLiteral("TCP Server"), QStringLiteral("TCP Client"),
                       QStringLiteral("UDP Socket"), QStringLiteral("Broadcast"),
                       QStringLiteral("TLS Server"), QStringLiteral("TLS Client"),
                       QStringLiteral("TCP Relay"), QStringLiteral("TLS Relay"), QStringLiteral("UDP Relay")});
    describe(m_pKind, 1007);
    PlaceDlu(m_pKind, 7, 2, 52, 13);

    label(this, tr("Host IP"), 64, 5, 23, 10);
    m_pHostIp = field(this, 1006, false);
    PlaceDlu(m_pHostIp, 87, 3, 73, 12);

    label(this, tr("Host Port"), 166, 5, 28, 9);
    m_pHostPort = field(this, 1004, true);
    PlaceDlu(m_pHostPort, 197, 3, 29, 12);

    label(this, tr("Local Port"), 232, 5, 34, 10);
    m_pLocalPort = field(this, 1008, true);
    PlaceDlu(m_pLocalPort, 265, 3, 29, 12);

    m_pCreate = new QPushButton(tr("Create"), this);
    describe(m_pCreate, 1005);
    PlaceDlu(m_pCreate, 303, 2, 33, 13);

    // The template's address control: present, hidden, unused.
    auto *address = new QLineEdit(this);
    address->setObjectName(QStringLiteral("1003"));
    PlaceDlu(address, 338, 3, 18, 12);
    address->hide();

    m_pKind->setCurrentIndex(0);
    connect(m_pKind, &QComboBox::currentIndexChanged, this, &CParamBar::KindChanged);
    connect(m_pCreate, &QPushButton::clicked, this, &CParamBar::CreateClicked);
}

int CParamBar::KindOfItem(int item)
{
    // The first four items are their kinds' values; the TLS and relay ones come after the
    // kinds that have no item.
    switch (item) {
    case 4:
        return TlsServer;
    case 5:
        return TlsClient;
    case 6:
        return TcpRelay;
    case 7:
        return TlsRelay;
    case 8:
        return UdpRelay;
    default:
        return item;
    }
}

int CParamBar::SelectedKind() const
{
    const int k = m_pKind->currentIndex();
    if (k < 0 || m_pKind->currentText() != m_pKind->itemText(k))
        return -1;
    return KindOfItem(k);
}

int CParamBar::ReadNumber(const QLineEdit *edit)
{
    const QByteArray text = edit->text().toLatin1();
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap below is applied after each digit, so this product always fits in 64 bits.
        // "99999999999" ends as 2147483647, and " -12a" gives -12.
        value = value * 10 + (text[i] - '0');
        // Saturates far outside every port, so that huge numbers stay out of range.
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;
    }
    return int(negative ? -value : value);
}
