-- Sample data of the demo: a small shop with related tables (foreign keys),
-- a few hundred rows, a json column and a table without a primary key.
-- Deterministic, so every demo run shows the same rows.

CREATE TABLE customers (
    id          integer PRIMARY KEY,
    name        text NOT NULL,
    email       text NOT NULL UNIQUE,
    city        text,
    created_at  timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE categories (
    id    integer PRIMARY KEY,
    name  text NOT NULL UNIQUE
);

CREATE TABLE products (
    id           integer PRIMARY KEY,
    category_id  integer NOT NULL REFERENCES categories (id),
    name         text NOT NULL,
    price        numeric(10, 2) NOT NULL,
    in_stock     boolean NOT NULL DEFAULT true,
    attributes   jsonb
);

CREATE TABLE orders (
    id           integer PRIMARY KEY,
    customer_id  integer NOT NULL REFERENCES customers (id),
    ordered_at   timestamptz NOT NULL,
    status       text NOT NULL DEFAULT 'new',
    note         text
);

CREATE TABLE order_items (
    order_id    integer NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
    product_id  integer NOT NULL REFERENCES products (id),
    quantity    integer NOT NULL CHECK (quantity > 0),
    PRIMARY KEY (order_id, product_id)
);

-- An append-only log: no primary key, so its rows cannot be edited in place.
CREATE TABLE event_log (
    happened_at  timestamptz NOT NULL,
    kind         text NOT NULL,
    payload      json
);

INSERT INTO categories (id, name) VALUES
    (1, 'Books'), (2, 'Coffee'), (3, 'Garden'), (4, 'Kitchen'), (5, 'Toys');

INSERT INTO customers (id, name, email, city, created_at)
SELECT i,
       (ARRAY['Ada', 'Brian', 'Chloe', 'Dmitri', 'Elena', 'Farid', 'Grace', 'Hiro', 'Ines', 'Jonas'])[1 + i % 10]
           || ' ' || (ARRAY['Keller', 'Lindqvist', 'Moreau', 'Novak', 'Okafor', 'Petrov', 'Quinn', 'Rossi'])[1 + i % 8],
       'customer' || i || '@example.com',
       (ARRAY['Berlin', 'Lisbon', 'Oslo', 'Porto', 'Vienna', NULL])[1 + i % 6],
       timestamptz '2024-01-01 09:00+00' + i * interval '17 hours'
FROM generate_series(1, 120) AS i;

INSERT INTO products (id, category_id, name, price, in_stock, attributes)
SELECT i,
       1 + i % 5,
       (ARRAY['Classic', 'Deluxe', 'Mini', 'Travel', 'Family'])[1 + i % 5] || ' '
           || (ARRAY['notebook', 'espresso beans', 'watering can', 'chef knife', 'puzzle', 'teapot'])[1 + i % 6],
       round((4.5 + (i * 37) % 120 + ((i * 13) % 100) / 100.0)::numeric, 2),
       i % 7 <> 0,
       CASE WHEN i % 4 = 0 THEN NULL
            ELSE jsonb_build_object('colour', (ARRAY['red', 'green', 'blue', 'black'])[1 + i % 4],
                                    'weight_g', 100 + (i * 29) % 900,
                                    'tags', jsonb_build_array('demo', 'batch-' || (i % 3)))
       END
FROM generate_series(1, 60) AS i;

INSERT INTO orders (id, customer_id, ordered_at, status, note)
SELECT i,
       1 + (i * 7) % 120,
       timestamptz '2024-03-01 12:00+00' + i * interval '5 hours 13 minutes',
       (ARRAY['new', 'paid', 'shipped', 'delivered', 'cancelled'])[1 + i % 5],
       CASE WHEN i % 9 = 0 THEN 'Gift wrap, please' END
FROM generate_series(1, 300) AS i;

INSERT INTO order_items (order_id, product_id, quantity)
SELECT o, 1 + (o * k * 11) % 60, 1 + (o + k) % 4
FROM generate_series(1, 300) AS o, generate_series(1, 3) AS k
WHERE k <= 1 + o % 3
ON CONFLICT DO NOTHING;

INSERT INTO event_log (happened_at, kind, payload)
SELECT timestamptz '2024-03-01 00:00+00' + i * interval '41 minutes',
       (ARRAY['login', 'search', 'checkout', 'logout'])[1 + i % 4],
       json_build_object('customer', 1 + i % 120, 'ms', 20 + (i * 53) % 400)
FROM generate_series(1, 250) AS i;

ANALYZE customers, categories, products, orders, order_items, event_log;
